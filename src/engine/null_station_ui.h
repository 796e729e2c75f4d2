#pragma once
// A StationUi that shows nothing: for benchmarks, fuzzing and tests that only need the engine.
// Override what a caller needs to see.
#include "engine/station_ui.h"

namespace engine {

class NullStationUi : public StationUi {
public:
    void SetTitle(const std::string&) override {}
    void SetStatusPane(int, const PaneStyle&) override {}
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
    void ShowMessage(const Message&) override {}
    void ExitProgram(int) override {}
    bool ExpandDialogOpen() override { return false; }
    void RefreshExpandDialog() override {}
};

}  // namespace engine
