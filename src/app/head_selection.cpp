/*
 * SelectHead reads the head settings, writes their problems to stderr, and connects either a
 * simulated head, when STATION_HEAD is "sim", or the hidapi transport with a udev watcher. The
 * settings' identity and exchange log are then attached to the connection.
 */
#include "app/head_selection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/head_settings.h"
#include "link/hidapi/hidapi_transport.h"
#include "link/utf.h"
#include "prefs/station_settings.h"
#include "link/udev/udev_watcher.h"

namespace app {

HeadConnection SimulatedHead(int rows, int cols, bool withFault, int channels,
                             const headlink::HeadIdentity* identity) {
    auto bus = std::make_shared<headsim::SimBus>();
    auto head = headsim::SimHead::MakeStation(rows, cols, channels);
    if (identity) {
        if (!identity->manufacturer.empty())
            head->SetManufacturer(headlink::Utf8ToUtf16(identity->manufacturer));
        head->SetOptionAccessCode(identity->optionAccessCode);
    }
    head->SetTracing(false);
    // The stuck channel is set only when the layout has more than one unit.
    if (withFault && head->UnitCount() > 1) {
        // Unit 1, channel 7 reads far above its upper limit.
        head->SetStuckChannel(1, 7, 2600);
    }
    bus->SetRestartDelay(std::chrono::milliseconds(1500));
    bus->AddHead(head);
    // The simulated bus fills all three slots, where the real connection has a transport, a
    // watcher and null.
    HeadConnection connection{bus, bus, bus};
    connection.simHead = head;
    return connection;
}

namespace {
// The demo head's option access code when the settings name none.
constexpr char kDemoAccessCode[] = "SM20260314";

// The built-in head answers to the station's identity, filling in a demo access code.
HeadConnection ChooseTransport(headlink::HeadIdentity& identity) {
    const char* which = std::getenv("STATION_HEAD");
    if (which && std::strcmp(which, "sim") == 0) {
        int rows = 2, cols = 2;
        if (const char* layout = std::getenv("STATION_SIM_LAYOUT")) {
            int r = 0, c = 0;
            // For example "3x4" gives 3 rows and 4 columns; "9x9" is refused because 81 units
            // exceed 64, and text after the second number is ignored.
            if (std::sscanf(layout, "%dx%d", &r, &c) == 2 && r >= 0 && c >= 0 && r <= 9 && c <= 9 &&
                r * c <= 64) {
                rows = r;
                cols = c;
            } else {
                std::fprintf(stderr, "STATION_SIM_LAYOUT=%s is not RxC within 9x9 and 64 units; using 2x2\n", layout);
            }
        }
        // identity is a reference, so the demo code filled in here is also kept in what SelectHead
        // returns.
        if (identity.optionAccessCode.empty()) identity.optionAccessCode = kDemoAccessCode;
        HeadConnection sim = SimulatedHead(rows, cols, true, 40, &identity);
        // The environment wins (the head reads it itself); else the settings file may say.
        if (!std::getenv("STATION_SIM_POLL_US")) {
            const auto settings = prefs::OpenSettings();
            bool ok = false;
            const int micros = settings->value(QStringLiteral("head/simPollMicros")).toInt(&ok);
            // A value outside 125 to 10000 microseconds, or one that is not a number, keeps the
            // head's interval and is reported; a missing key is silent.
            if (ok && micros >= 125 && micros <= 10000)
                sim.simHead->SetPollInterval(std::chrono::microseconds(micros));
            else if (settings->contains(QStringLiteral("head/simPollMicros")))
                std::fprintf(stderr, "station settings: head/simPollMicros is not 125 to 10000; using %lld\n",
                             static_cast<long long>(sim.simHead->PollInterval().count()));
        }
        return sim;
    }
    return HeadConnection{std::make_shared<headlink::HidapiTransport>(),
                          std::make_shared<headlink::UdevWatcher>(), nullptr};
}
}  // namespace

HeadConnection SelectHead() {
    HeadSettings settings = ReadHeadSettings();
    for (const std::string& problem : settings.problems)
        std::fprintf(stderr, "station settings: %s\n", problem.c_str());
    // Called before identity is moved out, so any demo access code it fills in is moved along with
    // the rest.
    HeadConnection head = ChooseTransport(settings.identity);
    head.identity = std::move(settings.identity);
    head.exchangeLog = std::move(settings.exchangeLog);
    return head;
}

}  // namespace app
