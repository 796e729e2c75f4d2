/*
 * Holds the fixed table of releases, oldest first, one row per release with the program version
 * and, where the release had them, a head firmware and a bootloader version with their notes. The
 * rows are string literals, so the table needs no allocation and ReleaseHistory hands out a
 * reference to the same array on every call. FillHistory in the about dialog numbers the rows by
 * position and inserts each at the top, so the order kept here decides both the numbers and the
 * display order.
 */
#include "tools/service/release_history.h"

namespace service {

// Returns a reference to a function-local static that lives until the program ends, so callers may
// keep the reference and the char pointers inside it.
const std::array<ReleaseRow, kReleaseCount>& ReleaseHistory() {
    // constexpr makes the array a compile-time constant: no initialisation runs on the first call
    // and no order-of-initialisation issue arises between files. The doubled braces initialise
    // std::array's inner C array. The size is kReleaseCount, so a row added here needs that
    // constant raised with it, since more initialisers than elements do not compile. Empty strings
    // mark a release without a firmware or bootloader change; the dialog leaves such cells without
    // an item. Version fields may hold a range written with a hyphen, as in the last row.
    static constexpr std::array<ReleaseRow, kReleaseCount> kRows = {{
        {"2021.03.08", "V1.0.0.1", "First release: bars and verdict", "0.0.4.8", "First head firmware", "0.1.0.0", "First bootloader"},
        {"2021.04.19", "V1.0.0.2", "Percentage evaluation mode", "", "", "", ""},
        {"2021.05.31", "V1.0.0.3", "Upper/lower-limit mode", "0.0.4.9", "Raw read of up to 64 channels", "", ""},
        {"2021.07.12", "V1.0.0.4", "Baseline taken from the head", "", "", "", ""},
        {"2021.08.23", "V1.0.0.5", "Status bar: connection state", "", "", "", ""},
        {"2021.10.11", "V1.0.0.6", "Buzzer on FAIL, invert option", "0.0.5.0", "IO record: buzzer and lamps", "", ""},
        {"2021.11.22", "V1.0.0.7", "PASS and FAIL lamps", "", "", "", ""},
        {"2022.01.10", "V1.0.0.8", "Verdict on the head's LCD", "0.0.5.1", "LCD text command", "", ""},
        {"2022.02.28", "V1.0.0.9", "Expand boards: grid of units", "0.0.5.2", "Unit select on expand boards", "0.1.0.1", "Faster start after power-on"},
        {"2022.04.11", "V1.0.0.10", "Unit table kept in the head", "", "", "", ""},
        {"2022.05.23", "V1.0.0.11", "Save and load a configuration", "", "", "", ""},
        {"2022.07.04", "V1.0.0.12", "Thresholds per unit", "0.0.5.3", "Unit areas in head memory", "", ""},
        {"2022.08.15", "V1.0.0.13", "Channel masks", "", "", "", ""},
        {"2022.09.26", "V1.0.0.14", "Excess marks latch until Enter", "", "", "", ""},
        {"2022.11.07", "V1.0.0.15", "English user interface", "0.0.5.4", "Language flag in config record", "", ""},
        {"2022.12.19", "V1.0.0.16", "Similarity check to baseline", "", "", "", ""},
        {"2023.02.06", "V1.0.0.17", "Unit firmware version query", "0.0.5.5", "Unit command pass-through", "", ""},
        {"2023.03.20", "V1.0.0.18", "Gain and current menus", "", "", "", ""},
        {"2023.05.08", "V1.0.0.19", "Discharge and delay time menus", "0.0.5.6", "Lowest version supported", "", ""},
        {"2023.06.19", "V1.0.0.20", "Device type check at bring-up", "", "", "", ""},
        {"2023.07.31", "V1.0.0.21", "Locks for menus and buttons", "", "", "", ""},
        {"2023.09.11", "V1.0.0.22", "Custom bar colours", "", "", "", ""},
        {"2023.10.23", "V1.0.0.23", "Channel display order per unit", "0.1.0.0", "Channel order in the unit area", "", ""},
        {"2023.12.04", "V1.0.0.24", "Distributor LOGO keyword", "", "", "", ""},
        {"2024.01.22", "V1.0.0.25", "LOGO keyword tool", "", "", "", ""},
        {"2024.03.11", "V1.0.0.26", "Quick recovery tool", "0.1.1.0", "Device type in the info block", "", ""},
        {"2024.04.22", "V1.0.0.27", "Restart when a unit reads zeros", "0.2.0.0", "Restart command", "0.1.0.2", "Recovers from an interrupted update"},
        {"2024.06.03", "V1.0.0.28", "Certificate menu", "", "", "", ""},
        {"2024.07.15", "V1.0.0.29", "Faster measurement cycle", "0.2.1.0", "Shorter raw read", "", ""},
        {"2024.08.26", "V1.0.0.30", "Grids up to 9 x 9", "", "", "", ""},
        {"2024.10.14", "V1.1.0.1", "New bar graph drawing", "0.3.0.0", "Up to 64 test units", "", ""},
        {"2024.11.25", "V1.1.0.2", "Beep when the head connects", "", "", "", ""},
        {"2025.01.13", "V1.1.0.3", "Other USB devices ignored", "", "", "", ""},
        {"2025.03.03", "V1.1.0.4", "Firmware info in about box", "0.3.1.0", "Firmware information command", "", ""},
        {"2025.04.14", "V1.1.0.5", "Expand board settings dialog", "", "", "", ""},
        {"2025.05.26", "V1.1.0.6", "One key setting", "0.4.0.0", "Option write with access code", "", ""},
        {"2025.07.07", "V1.1.0.7", "Config files check device type", "", "", "", ""},
        {"2025.08.18", "V1.1.0.8", "A silent head no longer stalls", "", "", "", ""},
        {"2025.09.29", "V1.1.0.9", "Update check", "0.4.2.0", "Probe state in the start-up", "", ""},
        {"2025.11.10", "V1.1.0.10", "Recovery: type not confirmed", "", "", "", ""},
        {"2026.01.05", "V1.1.0.11", "LOGO tool: failed read-back told", "", "", "", ""},
        {"2026.03.23", "V1.1.0.12", "Support for firmware 0.5.6.0", "0.5.6.0", "Steadier values at low gain", "", ""},
        {"2026.06.15", "V1.1.0.13", "Layout kept when resized", "", "", "", ""},
        {"2026.11.24", "V1.1.0.14", "Service tools on the new UI", "0.0.5.6-0.5.6.0", "Firmware supported", "0.1.0.0-0.1.0.2", ""},
    }};
    // A new release goes at the end: appending keeps every older row's number, which is its
    // position plus one.
    return kRows;
}

}  // namespace service
