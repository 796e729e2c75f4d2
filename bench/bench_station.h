#pragma once
// A station on a simulated head whose every report takes 1 ms, as on a full-speed interrupt
// endpoint, for the engine benchmarks.
#include <chrono>
#include <memory>

#include "engine/station_engine.h"
#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"

namespace bench {

// Accepts every call and shows nothing.
class SilentUi : public engine::StationUi {
public:
    void SetTitle(const std::string&) override {}
    void SetStatusPane(int, const engine::PaneStyle&) override {}
    void ShowProgress() override {}
    void HideProgress() override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void StepProgress() override {}
    void SetMenuBar(int) override {}
    void SetMenuEnabled(int, bool) override {}
    void SetMenuItemEnabled(int, bool) override {}
    void RequestRepaint() override {}
    void LoadLogo() override {}
    void ShowMessage(const engine::Message&) override {}
    void ExitProgram(int) override {}
    bool ExpandDialogOpen() override { return false; }
    void RefreshExpandDialog() override {}
};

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
    SilentUi ui;
    engine::StationEngine engine;
};

}  // namespace bench
