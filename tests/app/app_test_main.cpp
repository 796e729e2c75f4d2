// Widget tests run on the offscreen platform with one application object, and with a settings
// file of their own: the user's station settings are never read or written by a test.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "prefs/station_settings.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every window keeps test records: in a folder of this run, never the user's own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("STATION_SETTINGS_FILE", home.filePath("station.conf").toUtf8());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
