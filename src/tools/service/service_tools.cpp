/*
 * Runs each service tool window as the program's only window, and opens the about dialog over a
 * given link; each window is initialised before its modal loop starts.
 */
#include "tools/service/service_tools.h"

#include <QTimer>

#include "tools/service/logo_keyword.h"
#include "tools/service/logo_set.h"
#include "tools/service/recover_tools.h"
#include "tools/service/user_about_dlg.h"

namespace service {
namespace {

int RunTool(ToolWindow& window, const ToolRunOptions& options) {
    window.OnInitDialog();
    // A zero-delay timer fires only once exec() runs the event loop, so the callback sees the
    // window shown; capturing options by reference holds because RunTool returns only after
    // exec().
    if (options.shown) QTimer::singleShot(0, &window, [&window, &options] { options.shown(window); });
    window.exec();  // the window is the program's only one: its close ends the run
    // The result is 0 whether the window was accepted or rejected.
    return 0;
}

}  // namespace

int RunLogoTool(std::shared_ptr<headlink::HidTransport> transport,
                std::shared_ptr<headlink::DeviceWatcher> watcher,
                uikit::MessagePresenter& messages, ToolRunOptions options) {
    CLogoSet window(std::move(transport), std::move(watcher), messages, options.tool);
    return RunTool(window, options);
}

int RunRecoverTool(std::shared_ptr<headlink::HidTransport> transport,
                   std::shared_ptr<headlink::DeviceWatcher> watcher,
                   uikit::MessagePresenter& messages, ToolRunOptions options) {
    CRecoverTools window(std::move(transport), std::move(watcher), messages, options.tool);
    return RunTool(window, options);
}

int ShowAboutDialog(headlink::CUSBChannel& link, QWidget* parent) {
    // A failed keyword read gives an empty keyword.
    CUserAboutDlg dialog(link, ReadLogoKeyword(link).value_or(QString()), parent);
    dialog.OnInitDialog();
    return dialog.exec();
}

}  // namespace service
