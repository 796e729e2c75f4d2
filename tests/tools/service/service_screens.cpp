// Pictures of the service windows against the simulated head, for looking at:
//   xvfb-run -a service_tools_screens <folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include "headsim/sim_bus.h"
#include "tools/service/logo_keyword.h"
#include "tools/service/logo_set.h"
#include "tools/service/recover_tools.h"
#include "tools/service/user_about_dlg.h"

namespace {

// Drops every message so no message box can block or cover a picture.
class SilentPresenter : public uikit::MessagePresenter {
public:
    void Show(const engine::Message&, QWidget*) override {}
};

// Pumps events in 10 ms slices until `done` holds or 5000 ms pass, then 20 more slices (about 200
// ms at most) so late repaints land before the grab.
void Settle(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Grabs the widget into a file named `name` in `dir` and prints the path, so the run lists what it
// wrote.
void Save(QWidget& window, const QDir& dir, const char* name) {
    const QString file = dir.filePath(QString::fromLatin1(name));
    window.grab().save(file);
    std::printf("%s\n", file.toLocal8Bit().constData());
}

// The bus serves as both transport and watcher; the picture is taken only once WorkPending clears,
// after the start-up run.
template <typename Tool>
void ShootTool(const std::shared_ptr<headsim::SimBus>& bus, const QDir& dir, const char* name) {
    SilentPresenter messages;
    Tool window(bus, bus, messages);
    window.show();
    window.OnInitDialog();
    Settle([&] { return !window.WorkPending(); });
    Save(window, dir, name);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VareredaduzudEvavDlg"));
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    auto bus = std::make_shared<headsim::SimBus>();
    auto head = headsim::SimHead::MakeFactory();
    head->SetLogoKeyword("kestrel");
    bus->AddHead(head);

    {  // no head yet
        // A separate bus with no head gives the disconnected picture without touching the shared
        // bus.
        auto empty = std::make_shared<headsim::SimBus>();
        ShootTool<service::CLogoSet>(empty, dir, "logo_no_head.png");
    }
    ShootTool<service::CLogoSet>(bus, dir, "logo.png");
    ShootTool<service::CRecoverTools>(bus, dir, "recover.png");

    // One channel is connected and its config record read once, then reused for both about
    // pictures.
    headlink::CUSBChannel link(bus);
    link.ConnectHead();
    link.ReadConfigRecord();
    // The empty keyword produces about_default.png; `*keyword` is false only for the empty string.
    for (const char* keyword : {"kestrel", ""}) {
        head->SetLogoKeyword(keyword);
        service::CUserAboutDlg about(link, service::ReadLogoKeyword(link).value_or(QString()));
        about.show();
        about.OnInitDialog();
        // A condition that is already true makes Settle run only its 20 trailing slices.
        Settle([] { return true; });
        Save(about, dir, *keyword ? "about.png" : "about_default.png");
    }
    return 0;
}
