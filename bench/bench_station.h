#pragma once
// A station on a simulated head whose every report takes 1 ms, as on a full-speed interrupt
// endpoint, for the engine benchmarks.
#include <chrono>
#include <memory>

#include "engine/null_station_ui.h"
#include "engine/station_engine.h"
#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"

namespace bench {

struct BenchStation {
    BenchStation(int rows, int cols)
        : bus(std::make_shared<headsim::SimBus>()),
          head(headsim::SimHead::MakeStation(rows, cols, 64)),
          link(bus),
          engine(link, state, ui) {
        bus->AddHead(head);
        link.ConnectHead();
    }
    // Counts the reports (both ways) of the head's trace.
    std::size_t Reports() const { return head->Trace().size(); }

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    headlink::CUSBChannel link;
    engine::StationState state;
    engine::NullStationUi ui;
    engine::StationEngine engine;
};

}  // namespace bench
