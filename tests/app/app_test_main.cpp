// Widget tests run on the offscreen platform with one application object, and with a settings
// file of their own: the user's station settings are never read or written by a test.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "prefs/station_settings.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsDir;
    qputenv(prefs::kSettingsFileVariable, settingsDir.filePath(QStringLiteral("station.conf")).toUtf8());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
