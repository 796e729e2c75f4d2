#pragma once
// The program's own icon, drawn rather than stored, so every size is crisp: a dark panel with
// a row of channel bars, one of them failing. The window uses it, and the build renders the
// desktop menu's icon sizes from it.
#include <QIcon>
#include <QImage>

namespace app {

// The icon at size x size pixels (ARGB32, premultiplied).
QImage DrawProgramIcon(int size);

// The icon at the usual sizes, for the windows' title bars and task switchers.
QIcon ProgramIcon();

}  // namespace app
