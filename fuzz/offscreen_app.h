#pragma once
// The painting fuzz targets draw with Qt: one offscreen application for the whole run.
#include <QGuiApplication>

inline void EnsureOffscreenApp() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static const bool platform = (qputenv("QT_QPA_PLATFORM", "offscreen"), true);
    static QGuiApplication app(argc, argv);
    (void)platform;
}
