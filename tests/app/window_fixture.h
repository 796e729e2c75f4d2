#pragma once
// A main window on a simulated bus, with messages recorded instead of shown.
#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "app/main_window.h"
#include "headsim/sim_bus.h"
#include "support/qt_test_support.h"

namespace apptest {

using testsupport::Pump;
using testsupport::RecordingPresenter;

struct WindowFixture : ::testing::Test {
    WindowFixture() : bus(std::make_shared<headsim::SimBus>()), head(headsim::SimHead::MakeFactory()) {
        bus->SetRestartDelay(std::chrono::milliseconds(100));
        options.removalWait = std::chrono::milliseconds(50);
        options.closeWait = std::chrono::milliseconds(50);
        options.clock = std::make_shared<headlink::ScaledClock>(0.0);
    }

    void Open(bool headPresent = true) {
        if (headPresent) headId = bus->AddHead(head);
        window = std::make_unique<app::CVareredaduzudEvavDlgDlg>(app::HeadConnection{bus, bus, bus},
                                                                 messages, options);
        window->Link().SetReadTimeout(std::chrono::milliseconds(200));
        window->Engine().SetStartupPause(std::chrono::milliseconds(0));
        window->resize(1200, 800);
        window->show();
        window->OnInitDialog();
    }

    QString Title() const { return window->windowTitle(); }
    bool MenuEnabled(int position) const {
        return window->Menus().menus[position]->menuAction()->isEnabled();
    }
    // Measuring, with every unit's first readings filed and judged (a cycle's readings are
    // filed together once the stream is shown in step after them).
    // A grid position no unit is wired to never gets readings: then measuring is enough.
    bool Measuring() {
        const bool allFiled = Pump([&] {
            if (!window->Engine().Measuring()) return false;
            const engine::StationData d = window->State().Snapshot();
            if (d.GUIROW != 2) return false;
            for (int r = 0; r < d.GUIROW; ++r)
                for (int c = 0; c < d.GUICOL; ++c)
                    if (!d.Record(c, r)->freshReadings) return false;
            return window->State().waitingCount.load() == 0;
        });
        return allFiled ||
               Pump([&] { return window->Engine().Measuring() && window->State().Snapshot().GUIROW == 2; });
    }

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    int headId = -1;
    app::MainWindowOptions options;  // before Open()
    RecordingPresenter messages;
    std::unique_ptr<app::CVareredaduzudEvavDlgDlg> window;
};

}  // namespace apptest
