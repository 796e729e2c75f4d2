// Any file content through the INI layer, and as a configuration file loaded into a head.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

#include "headsim/sim_bus.h"
#include "link/clock.h"
#include "settings/config/config_file.h"
#include "settings/ini/ini_file.h"
#include "settings/ini/ini_values.h"

namespace {
// The configuration loader is given a progress sink; this one ignores every report.
class NoProgress final : public settings::ConfigUi {
public:
    void Progress(int, int) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    settings::IniFile ini(text);
    // Every value of every key goes through each value parser. The results are discarded; only the
    // parsing itself is exercised.
    for (const std::string& section : ini.SectionNames())
        for (const std::string& key : ini.KeyNames(section)) {
            const std::string value = ini.Value(section, key);
            (void)settings::ParseNumberList(value, settings::kMaxListElements);
            (void)settings::ParseColour(value);
            (void)settings::ParseAddressList(value);
            (void)settings::ParseReal(value);
        }
    (void)ini.SetValue("PARAMETER", "TYPE", "1");
    (void)ini.Text();

    // The same bytes as a configuration file loaded into a simulated head.
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_ini_" + std::to_string(::getpid()) + ".ini");
    {
        // The path is fixed once per process and holds its process id, so fuzzing processes
        // running side by side write separate files; trunc replaces the previous input on each
        // run.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // The stream's block has ended, so the file is flushed and closed before the loader opens it.
    auto bus = std::make_shared<headsim::SimBus>();
    bus->AddHead(headsim::SimHead::MakeStation(2, 2, 40));
    headlink::CUSBChannel link(bus, std::make_shared<headlink::ScaledClock>(0.0));
    // The results of ConnectHead and ReadConfigRecord are not checked; the load runs whatever they
    // return.
    link.ConnectHead();
    link.ReadConfigRecord();
    engine::StationState state;
    NoProgress progress;
    (void)settings::LoadConfigFile(link, state, file, progress);
    return 0;
}
