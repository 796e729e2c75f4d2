// File > Save: the set-up of the head and the display grid into a configuration file.
#include <array>
#include <mutex>

#include "engine/station_limits.h"
#include "link/protocol.h"
#include "settings/config/config_common.h"
#include "settings/config/config_texts.h"
#include "settings/ini/ini_file.h"

namespace settings {

using namespace configfile;
using headlink::ConfigRecord;
using headlink::UnitParameterRecord;

namespace {

// Puts keys into one section of the file in memory; remembers the first key it could not put.
class SectionWriter {
public:
    // The writer keeps references to the file and to the shared refused-key string, so both must
    // outlive it. Every writer of one save shares one string.
    SectionWriter(IniFile& ini, std::string section, std::string& refusedKey)
        : ini_(ini), section_(std::move(section)), refusedKey_(refusedKey) {}

    void Put(std::string_view key, std::string_view value) {
        // Only the first refusal is recorded, as "section/key"; later keys are still put.
        if (!ini_.SetValue(section_, key, value) && refusedKey_.empty())
            refusedKey_ = section_ + "/" + std::string(key);
    }
    // Each typed helper formats its value and passes it through Put, so a refusal is recorded the
    // same way for every type.
    void Number(std::string_view key, std::int64_t value) { Put(key, FormatNumber(value)); }
    void Flag(std::string_view key, bool on) { Put(key, FormatFlag(on)); }
    void Colour(std::string_view key, headlink::ColourValue value) {
        Put(key, FormatColour(ToColour(value)));
    }

private:
    IniFile& ini_;
    std::string section_;
    std::string& refusedKey_;
};

// Fills four global sections from the record passed in, with no head exchange here. GUIROW and
// GUICOL come from the caller's grid, not from the record.
void PutGlobalSections(IniFile& ini, std::string& refusedKey, const std::string& deviceType,
                       int rows, int cols, const ConfigRecord& c) {
    SectionWriter g(ini, kGlobalSection, refusedKey);
    g.Put("DEVICETYPE", deviceType);
    g.Number("GUIROW", rows);
    g.Number("GUICOL", cols);
    g.Number("GUIOVERD", c.GUIOVERD);
    g.Flag("BUZZERENABLE", c.Option(ConfigRecord::BUZZERENABLE));
    g.Flag("BUZZERINVERT", c.Option(ConfigRecord::BUZZERINVERT));
    g.Flag("LEDENABLE", c.Option(ConfigRecord::LEDENABLE));
    g.Flag("LEDINVERT", c.Option(ConfigRecord::LEDINVERT));

    SectionWriter p(ini, kParameterSection, refusedKey);
    p.Number("ALLOWEDTHRES_HIGH", c.ALLOWEDTHRES_HIGH);
    p.Number("ALLOWEDTHRES_LOW", c.ALLOWEDTHRES_LOW);
    p.Number("VIEWDATARANGE_MAX", c.VIEWDATARANGE_MAX);
    p.Number("VIEWDATARANGE_MIN", c.VIEWDATARANGE_MIN);
    p.Number("PERCENTAGE", c.PERCENTAGE);
    p.Number("TYPE", c.TYPE);

    SectionWriter b(ini, kBarColorSection, refusedKey);
    // The masked bit converts to bool, so any set bit gives true.
    b.Flag("ENABLEBAR", c.barFlags & ConfigRecord::ENABLEBAR);
    b.Colour("BAR", c.BAR);
    b.Colour("HIGH", c.HIGH);
    b.Colour("LOW", c.LOW);
    b.Flag("ENABLEOVER", c.barFlags & ConfigRecord::ENABLEOVER);
    b.Colour("OVER", c.OVER);
    b.Flag("ENABLEMASK", c.barFlags & ConfigRecord::ENABLEMASK);
    b.Colour("MASK", c.MASK);

    SectionWriter e(ini, kExpandBoardSection, refusedKey);
    e.Number("EXPANDBOARDNUM", c.EXPANDBOARDNUM);
    e.Put("EXPANDBOARDADDRESS", FormatAddressList(c.EXPANDBOARDADDRESS));
    e.Number("EXPANDBOARDCOL", c.EXPANDBOARDCOL);
    e.Number("EXPANDBOARDROW", c.EXPANDBOARDROW);
}

// One unit's section, reading its area from the head. False when a head read failed.
bool PutUnit(headlink::CUSBChannel& link, IniFile& ini, std::string& refusedKey, int unit) {
    const auto u = static_cast<unsigned>(unit);
    SectionWriter s(ini, UnitSection(unit), refusedKey);

    // The entry comes from the link's table mirror as it stands; the table is not read from the
    // head here.
    const headlink::UnitTableEntry entry = link.UnitTableMirror().entries[u];
    s.Number("COL", entry.COL);
    s.Number("ROW", entry.ROW);
    s.Number("ADDRESS", entry.ADDRESS);
    s.Number("CHANNEL", entry.CHANNEL);
    s.Number("CHANNELNUMBER", entry.CHANNELNUMBER);
    // Every list below is cut to this many entries, which matches the length that a load accepts.
    const auto k = static_cast<std::size_t>(entry.Count());

    UnitParameterRecord params;
    {
        // Holding the lock over the copy keeps another thread's record out of the mirror.
        std::lock_guard seq(link.SequenceLock());
        // A failed read stops the unit, and the caller then leaves the file on disk unchanged.
        if (!link.ReadUnitParameterRecord(u)) return false;
        params = link.UnitParameters();
    }

    // Each array is read as 128 bytes and decoded into 64 values. Only the first k values are
    // written.
    for (const auto& [array, key] : {std::pair{headlink::UnitArray::REFERENCE, "REFERENCE"},
                                     std::pair{headlink::UnitArray::THRESHOLD_HIGH, "THRESHOLD_HIGH"},
                                     std::pair{headlink::UnitArray::THRESHOLD_LOW, "THRESHOLD_LOW"}}) {
        std::array<std::uint8_t, 128> bytes{};
        if (!link.ReadUnitArray(array, u, bytes)) return false;
        const auto values = headlink::DecodeU16Array(bytes);
        s.Put(key, FormatNumberList(std::span<const std::uint16_t>(values).first(k)));
    }

    std::array<std::uint8_t, 64> mask{};
    if (!link.ReadUnitArea(u, headlink::kMaskOffset, mask)) return false;
    s.Put("MASK", FormatNumberList(std::span<const std::uint8_t>(mask).first(k)));

    bool orderEnabled = false;
    {
        // The record is read again, and the order is read under the same lock as the flag it
        // depends on. CHANNELORDER is written only when the flag is set.
        std::lock_guard seq(link.SequenceLock());
        if (!link.ReadUnitParameterRecord(u)) return false;
        orderEnabled = link.UnitParameters().ORDERENABLE();
        if (orderEnabled) {
            std::array<std::uint8_t, 64> order{};
            if (!link.ReadUnitArea(u, headlink::kChannelOrderOffset, order)) return false;
            s.Put("CHANNELORDER", FormatNumberList(std::span<const std::uint8_t>(order).first(k)));
        }
    }
    // ORDERENABLE is written in both cases, so a later load of this file takes the identity path
    // when it is 0.
    s.Flag("ORDERENABLE", orderEnabled);

    // The remaining fields come from the first read of the parameter record.
    s.Put("PEARSONTHRES", FormatReal(params.PEARSONTHRES));
    s.Flag("PEARSONEN", params.PEARSONEN());
    s.Number("USERGAIN", params.USERGAIN);
    s.Number("CURRENT", params.CURRENT);
    s.Number("DISCHARGETIME", params.DISCHARGETIME);
    s.Number("DELAYTIME", params.DELAYTIME);
    s.Number("VIEWDATARANGE_MAX", params.VIEWDATARANGE_MAX);
    s.Number("VIEWDATARANGE_MIN", params.VIEWDATARANGE_MIN);
    s.Number("ALLOWEDTHRES_HIGH", params.ALLOWEDTHRES_HIGH);
    s.Number("ALLOWEDTHRES_LOW", params.ALLOWEDTHRES_LOW);
    s.Number("PERCENTAGE", params.PERCENTAGE);
    s.Flag("TYPE", params.TYPE());
    return true;
}

}  // namespace

// The grid is checked and the device type read first, then the existing file is loaded into
// memory. The global sections come from the config mirror and each unit from the head. The file is
// written only after every read and every put has succeeded.
ConfigResult SaveConfigFile(headlink::CUSBChannel& link, engine::StationState& state,
                            const std::filesystem::path& path, ConfigUi& ui) {
    if (ConfigResult refusal = CheckSaveAllowed(link); !refusal) return refusal;

    // Rows and columns are read together under the state lock, so they come from one consistent
    // state.
    const auto [rows, cols] = state.Locked(
        [](const engine::StationData& d) { return std::pair{d.GUIROW, d.GUICOL}; });
    // The state never holds more; a grid beyond it would address units past the unit table.
    if (!engine::LayoutAccepted(rows, cols)) return Failed(texts::kSaveFailed, texts::kSaveLayoutError);
    // For example, 3 rows and 4 columns give 12 units, saved as units 0..11.
    const int units = rows * cols;

    const std::optional<std::string> deviceType = ReadDeviceType(link);
    if (!deviceType)
        return Failed(texts::kSaveFailed, Fill(texts::kSaveHeadError, texts::kWhereDeviceType));

    // The file is built in memory from the existing one and replaces it only when complete.
    IniFile ini;
    // A failed read returns before anything is put or written.
    if (const IniResult read = ini.Load(path); !read)
        return Failed(texts::kSaveFailed, texts::kSaveReadError + read.message);

    std::string refusedKey;
    // The global sections use the link's config mirror as it stands; it is not re-read from the
    // head here.
    PutGlobalSections(ini, refusedKey, *deviceType, rows, cols, link.Config());

    // An unsupported device type writes no unit sections.
    const int total = headlink::IsSupportedDeviceType(*deviceType) ? units : 0;
    ui.Progress(0, total);
    for (int unit = 0; unit < total; ++unit) {
        // A failed head read returns before Save, so the file on disk stays as it was.
        if (!PutUnit(link, ini, refusedKey, unit))
            return Failed(texts::kSaveFailed, Fill(texts::kSaveHeadError, UnitName(unit)));
        ui.Progress(unit + 1, total);
    }

    // The refused key is checked only once every section is built and before the file is touched.
    if (!refusedKey.empty()) return Failed(texts::kSaveFailed, Fill(texts::kSaveValueError, refusedKey));
    if (const IniResult written = ini.Save(path); !written)
        return Failed(texts::kSaveFailed, texts::kSaveWriteError + written.message);
    return Succeeded(texts::kSaved, texts::kSaveCaption);
}

}  // namespace settings
