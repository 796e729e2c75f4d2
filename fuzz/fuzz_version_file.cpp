// Any content as the update server's version file: read as the update check reads it.
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/ini/ini_file.h"
#include "tools/update/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const settings::IniFile file(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every value is tried as an offered version and as a URL, and the local name taken from it is
    // checked as a plain file name. This covers all values, not only the VERSION/ver and URL/url
    // entries read after the loop.
    for (const std::string& section : file.SectionNames())
        for (const std::string& key : file.KeyNames(section)) {
            const std::string value = file.Value(section, key);
            (void)tools::ParseOfferedVersion(value);
            const std::string name = tools::LocalNameFromUrl(value);
            (void)tools::IsPlainFileName(name);
        }
    (void)tools::ParseOfferedVersion(file.Value("VERSION", "ver"));
    (void)tools::LocalNameFromUrl(file.Value("URL", "url"));
    return 0;
}
