#pragma once
// The head's identity and the exchange log, as the station's settings and environment name
// them. The settings file (group "head") holds what a line sets once; the environment
// overrides it for one run (a line's installation scripts, the command line).
//   head/manufacturer        STATION_HEAD_MANUFACTURER   the head's HID manufacturer string
//   head/optionAccessCode    STATION_OPTION_ACCESS_CODE  two letters and eight digits
//                            STATION_EXCHANGE_LOG        file every report is logged to
#include <memory>
#include <string>
#include <vector>

#include "link/exchange_log.h"
#include "link/usb_channel.h"

namespace app {

struct HeadSettings {
    headlink::HeadIdentity identity;
    std::shared_ptr<headlink::ExchangeLog> exchangeLog;  // null: no log
    std::vector<std::string> problems;                   // what was set but could not be used
};

// Reads the settings file and the environment; never fails: what is unusable is left unset
// and named in `problems`.
HeadSettings ReadHeadSettings();

// Whether a text can be the option access code: two ASCII letters and eight digits.
bool ValidAccessCode(const std::string& code);

}  // namespace app
