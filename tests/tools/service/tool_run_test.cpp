// Running a tool as the program's only window: Enter and Escape close it, and its close ends
// the run with nothing else left open.
#include <QKeyEvent>
#include <QTimer>

#include "tool_fixture.h"
#include "tools/service/logo_set.h"
#include "tools/service/recover_tools.h"
#include "tools/service/service_tools.h"

namespace servicetest {
namespace {

using RunFunction = int (*)(std::shared_ptr<headlink::HidTransport>, std::shared_ptr<headlink::DeviceWatcher>,
                            uikit::MessagePresenter&, service::ToolRunOptions);

// True if any top-level widget is still visible; after a run it must be false.
bool AnyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

// Each case runs a whole tool through its Run function, with the bus as both transport and
// watcher, and expects exit code 0.
TEST(ToolRun, EnterOrEscapeClosesTheToolAndEndsTheRun) {
    const struct {
        const char* tool;
        RunFunction run;
        Qt::Key key;
    } cases[] = {
        {"logo", &service::RunLogoTool, Qt::Key_Escape},
        {"logo", &service::RunLogoTool, Qt::Key_Return},
        {"recover", &service::RunRecoverTool, Qt::Key_Escape},
        {"recover", &service::RunRecoverTool, Qt::Key_Enter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " key " + std::to_string(c.key));
        auto bus = std::make_shared<headsim::SimBus>();
        bus->AddHead(headsim::SimHead::MakeFactory());
        RecordingPresenter messages;
        service::ToolRunOptions options;
        // The same zero-scale clock the fixture's Open uses.
        options.tool.clock = std::make_shared<headlink::ScaledClock>(0.0);
        QString title;
        // `shown` receives the tool's window; a 10 ms timer polls it until the start-up run is
        // done.
        options.shown = [&](QWidget& window) {
            // Once the start-up run is through, the operator presses the key.
            auto* tool = static_cast<service::ToolWindow*>(&window);
            // Parented to the window, so the timer is destroyed together with it.
            auto* timer = new QTimer(&window);
            QObject::connect(timer, &QTimer::timeout, &window, [&window, tool, timer, key = c.key, &title] {
                if (tool->WorkPending()) return;
                timer->stop();
                // The title is taken just before the key, since the window closes on it.
                title = window.windowTitle();
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                // sendEvent delivers the key press synchronously to the window.
                QApplication::sendEvent(&window, &press);
            });
            timer->start(10);
        };
        EXPECT_EQ(c.run(bus, bus, messages, options), 0);
        EXPECT_EQ(title, "设备已连接");
        EXPECT_FALSE(AnyWindowVisible());
        // The start-up and the close must not produce any message.
        EXPECT_TRUE(messages.Texts().empty());
    }
}

}  // namespace
}  // namespace servicetest
