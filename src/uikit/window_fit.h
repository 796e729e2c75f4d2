#pragma once
// Windows of our own that open at a size of their choice (statistics, Pareto) fit the screen
// they show on, title bar and bottom status line included, and close on Esc as dialogs do.
#include <QRect>
#include <QSize>

class QWidget;

namespace uikit {

// Room the window manager's frame takes around a window's contents (title bar, borders).
inline constexpr int kFrameWidth = 16;
inline constexpr int kFrameHeight = 40;

// `wanted`, made smaller where it would not fit `available` with the frame around it.
QSize FittedSize(QSize wanted, const QRect& available);

// Sizes the top-level window to FittedSize on the available area of its screen, and centres it
// there.
void FitToScreen(QWidget* window, QSize wanted);

// Esc closes the window.
void CloseOnEscape(QWidget* window);

}  // namespace uikit
