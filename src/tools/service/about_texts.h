#pragma once
// The texts the about dialog shows for the head's firmware information and the program's version.
#include <QString>

#include "link/records.h"

namespace service {

// "January" .. "December" for 1..12, the empty text for anything else.
QString MonthName(int month);
// "st", "nd", "rd" for days 1, 2, 3; "th" for every other day.
QString OrdinalSuffix(int day);

// Firmware type and fix count: "HardWare Type,FW bug fixed 3 times" / "软件模式,错误修复2次".
QString FirmwareTypeText(const headlink::FirmwareInfoRecord& info, bool english);
// The four hexadecimal digits of a version, most significant first: 0x0560 is "0.5.6.0".
QString HexVersionText(std::uint16_t version);
// Build date: "December 07(th),2017" / "2017年12月07日".
QString BuildDateText(const headlink::FirmwareInfoRecord& info, bool english);
// The program's version: four numbers, each shown in full.
QString ProgramVersionText(unsigned major, unsigned minor, unsigned patch, unsigned tweak);
// The version this program was built as (set once in the top-level CMakeLists.txt).
QString ThisProgramVersionText();

}  // namespace service
