/*
 * Formats the firmware information record and the program version as the strings the about dialog
 * shows. The build date and type texts come in English or Chinese. Month names and day suffixes
 * are English only and are used inside the English date.
 */
#include "tools/service/about_texts.h"

#include <array>

#include "station_version.h"

namespace service {

QString MonthName(int month) {
    // Entry 0 is empty so that a month number indexes the array directly.
    static constexpr std::array<const char*, 13> kMonths = {
        "",     "January", "February",  "March",   "April",    "May",     "June",
        "July", "August",  "September", "October", "November", "December"};
    if (month < 1 || month > 12) return {};
    return QString::fromLatin1(kMonths[static_cast<std::size_t>(month)]);
}

QString OrdinalSuffix(int day) {
    switch (day) {
        case 1: return QStringLiteral("st");
        case 2: return QStringLiteral("nd");
        case 3: return QStringLiteral("rd");
        default: return QStringLiteral("th");
    }
}

QString FirmwareTypeText(const headlink::FirmwareInfoRecord& info, bool english) {
    // A false HardwareType() shows as the software type.
    const bool software = !info.HardwareType();
    if (english)
        return QStringLiteral("%1,FW bug fixed %2 times")
            .arg(software ? QStringLiteral("Soft Type") : QStringLiteral("HardWare Type"))
            .arg(info.FixCount());
    return QString::fromUtf8("%1,错误修复%2次")
        .arg(QString::fromUtf8(software ? "软件模式" : "硬件模式"))
        .arg(info.FixCount());
}

QString HexVersionText(std::uint16_t v) {
    // Each 4-bit group is printed as one lower-case hex digit: 0x1A2F gives "1.a.2.f".
    return QString::asprintf("%01x.%01x.%01x.%01x", v >> 12, (v >> 8) & 0xF, (v >> 4) & 0xF, v & 0xF);
}

QString BuildDateText(const headlink::FirmwareInfoRecord& info, bool english) {
    const int y = info.buildYear, m = info.buildMonth, d = info.buildDay;
    if (!english) return QString::asprintf("%04d年%02d月%02d日", y, m, d);
    // The month name is padded to at least two characters, which only changes the empty text for
    // an out-of-range month. The day is zero-padded: day 1 gives "01(st)", and day 21 gives
    // "21(th)" because only 1, 2 and 3 get other suffixes.
    return QStringLiteral("%1 %2(%3),%4")
        .arg(MonthName(m), 2)
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(OrdinalSuffix(d))
        .arg(y, 4, 10, QLatin1Char('0'));
}

QString ProgramVersionText(unsigned major, unsigned minor, unsigned patch, unsigned tweak) {
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(patch).arg(tweak);
}

QString ThisProgramVersionText() {
    return ProgramVersionText(station::kVersionMajor, station::kVersionMinor,
                              station::kVersionPatch, station::kVersionTweak);
}

}  // namespace service
