/*
 * Gives top-level windows a size that fits their screen's available area, leaving room for the
 * frame, and centres them there. Also lets Esc close them.
 */
#include "uikit/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace uikit {

QSize FittedSize(QSize wanted, const QRect& available) {
    // For example, 1200x900 wanted on 1280x800 available gives 1200x760. max(1, …) keeps a tiny
    // screen from giving a zero or negative size.
    return {std::max(1, std::min(wanted.width(), available.width() - kFrameWidth)),
            std::max(1, std::min(wanted.height(), available.height() - kFrameHeight))};
}

void FitToScreen(QWidget* window, QSize wanted) {
    // Uses the primary screen when the window has none yet. With no screen at all, the window
    // takes the wanted size and is not moved.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = FittedSize(wanted, available);
    window->resize(size);
    window->move(available.left() + (available.width() - size.width()) / 2,
                 available.top() + std::max(0, (available.height() - size.height() - kFrameHeight) / 2));
}

void CloseOnEscape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // A window-wide shortcut: Esc works from any child widget, but only while this window is
    // active.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

}  // namespace uikit
