#pragma once
// The one place that chooses the real head or the built-in simulated one.
#include <memory>

#include "headsim/sim_bus.h"
#include "link/exchange_log.h"
#include "link/usb_channel.h"
#include "link/device_watcher.h"
#include "link/transport.h"

namespace app {

struct HeadConnection {
    std::shared_ptr<headlink::HidTransport> transport;
    std::shared_ptr<headlink::DeviceWatcher> watcher;
    std::shared_ptr<headsim::SimBus> simBus;  // set for the simulated head only (demo, tests)
    std::shared_ptr<headsim::SimHead> simHead{};  // the simulated head, when SimulatedHead made it
    headlink::HeadIdentity identity{};        // from the station's settings (head_settings.h)
    std::shared_ptr<headlink::ExchangeLog> exchangeLog{};  // null: no exchange log
};

// STATION_HEAD=sim: the simulated head with the factory station (STATION_SIM_LAYOUT=RxC for
// another size) and one channel stuck outside its limits, so a FAIL shows beside PASS.
// Otherwise the machine's HID devices through hidapi and udev. Either way the head's identity
// and the exchange log come from the settings and environment (problems go to stderr); the
// simulated head reports the configured identity, or a demo one where none is configured.
HeadConnection SelectHead();

// The simulated station the demo runs on; with an identity it reports that manufacturer
// string (when not empty) and takes only that option access code (when not empty).
HeadConnection SimulatedHead(int rows, int cols, bool withFault, int channels = 40,
                             const headlink::HeadIdentity* identity = nullptr);

}  // namespace app
