#pragma once
// What the start-up and the main window call to open the service windows.
#include <QWidget>
#include <functional>
#include <memory>

#include "link/device_watcher.h"
#include "link/transport.h"
#include "link/usb_channel.h"
#include "tools/service/tool_window.h"
#include "uikit/message_presenter.h"

namespace service {

struct ToolRunOptions {
    ToolOptions tool;
    // Called once the window is shown and initialised (screenshots, timed quits).
    std::function<void(QWidget&)> shown;
};

// Shows the logo keyword tool (started with "logo") with its own link on this transport and
// watcher, and returns when it closes: the program then ends without the main window.
int RunLogoTool(std::shared_ptr<headlink::HidTransport> transport,
                std::shared_ptr<headlink::DeviceWatcher> watcher,
                uikit::MessagePresenter& messages, ToolRunOptions options = {});

// The same for the quick recovery tool (started with "recover").
int RunRecoverTool(std::shared_ptr<headlink::HidTransport> transport,
                   std::shared_ptr<headlink::DeviceWatcher> watcher,
                   uikit::MessagePresenter& messages, ToolRunOptions options = {});

// The main window's About command: reads the LOGO keyword over the main window's link, then
// runs the about dialog modally over `parent`. Returns the dialog's result.
int ShowAboutDialog(headlink::CUSBChannel& link, QWidget* parent);

}  // namespace service
