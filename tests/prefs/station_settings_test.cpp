/*
 * Checks that the environment variable names the settings file, even in a directory not yet made,
 * that values survive reopening, and that without the variable the path falls under
 * sensor-station.
 */
#include "prefs/station_settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StationSettings, TheVariableNamesTheFileAndValuesSurviveReopening) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("nested/station.conf");
    qputenv(prefs::kSettingsFileVariable, file.toUtf8());
    EXPECT_EQ(prefs::SettingsPath(), file);
    prefs::OpenSettings()->setValue("display/reasonLine", false);
    EXPECT_EQ(prefs::OpenSettings()->value("display/reasonLine", true).toBool(), false);
    qunsetenv(prefs::kSettingsFileVariable);
    EXPECT_TRUE(prefs::SettingsPath().endsWith("sensor-station/station.conf"));
}
