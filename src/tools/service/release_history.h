#pragma once
// The release history the about dialog lists: one row per release, oldest first.
#include <array>

namespace service {

struct ReleaseRow {
    const char* date;        // year.month.day
    const char* appVersion;  // "V" and four numbers
    const char* appNote;
    const char* fwVersion;   // head firmware version or range; "" when the release had none
    const char* fwNote;
    const char* blVersion;   // bootloader version; "" when the release had none
    const char* blNote;
};

inline constexpr int kReleaseCount = 44;
const std::array<ReleaseRow, kReleaseCount>& ReleaseHistory();

}  // namespace service
