#pragma once
// The one place that chooses the real head or the built-in simulated one.
#include <memory>

#include "headsim/sim_bus.h"
#include "link/device_watcher.h"
#include "link/transport.h"

namespace app {

struct HeadConnection {
    std::shared_ptr<headlink::HidTransport> transport;
    std::shared_ptr<headlink::DeviceWatcher> watcher;
    std::shared_ptr<headsim::SimBus> simBus;  // set for the simulated head only (demo, tests)
};

// STATION_HEAD=sim: the simulated head with the factory station (STATION_SIM_LAYOUT=RxC for
// another size) and one channel stuck outside its limits, so a FAIL shows beside PASS.
// Otherwise the machine's HID devices through hidapi and udev.
HeadConnection SelectHead();

// The simulated station the demo runs on.
HeadConnection SimulatedHead(int rows, int cols, bool withFault, int channels = 40);

}  // namespace app
