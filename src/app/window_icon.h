#pragma once
// Icon 128 of the main window.
#include <QIcon>

namespace app {

QIcon WindowIcon();

}  // namespace app
