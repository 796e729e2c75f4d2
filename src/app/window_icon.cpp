#include "app/window_icon.h"

// The resource lives in a static library: it is registered explicitly or the linker drops
// it. Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterAppIcons() { Q_INIT_RESOURCE(app_icons); }

namespace app {

QIcon WindowIcon() {
    RegisterAppIcons();
    return QIcon(QStringLiteral(":/icons/128.png"));
}

}  // namespace app
