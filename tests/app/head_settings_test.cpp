// The head's identity and the exchange log come from the settings file, the environment
// overriding it; what cannot be used is named and left out.
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/head_selection.h"
#include "app/head_settings.h"
#include "prefs/station_settings.h"

namespace apptest {
namespace {

struct Env {
    const char* name;
    const char* value;  // nullptr: unset
};

struct SettingsCase {
    const char* name;
    const char* fileMaker;  // nullptr: not in the file
    const char* fileCode;
    std::vector<Env> env;
    std::string maker, code;
    int problems;
};

class HeadSettingsSources : public ::testing::TestWithParam<SettingsCase> {};

// Each case gets a fresh temporary directory and points the settings-file variable at a file
// inside it, so no case sees values written by another.
TEST_P(HeadSettingsSources, FileThenEnvironment) {
    const SettingsCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
    {
        // The settings object lives only in this block, so it is gone before ReadHeadSettings
        // reads the file back below.
        auto settings = prefs::OpenSettings();
        if (c.fileMaker) settings->setValue("head/manufacturer", QString::fromUtf8(c.fileMaker));
        if (c.fileCode) settings->setValue("head/optionAccessCode", QString::fromUtf8(c.fileCode));
    }
    // All three variables are cleared first, so only the case's own env entries can override the
    // file, not values left by the shell or an earlier case.
    for (const char* v : {"STATION_HEAD_MANUFACTURER", "STATION_OPTION_ACCESS_CODE", "STATION_EXCHANGE_LOG"})
        qunsetenv(v);
    // An empty value is still set, not unset: EmptyEnvironmentClearsTheFilesMaker expects a set
    // but empty manufacturer variable to replace the file's "Line Maker" with an empty name.
    for (const Env& e : c.env) qputenv(e.name, QByteArray(e.value).replace("@DIR@", dir.path().toUtf8()));

    const app::HeadSettings s = app::ReadHeadSettings();
    EXPECT_EQ(s.identity.manufacturer, c.maker);
    EXPECT_EQ(s.identity.optionAccessCode, c.code);
    EXPECT_EQ(static_cast<int>(s.problems.size()), c.problems);
    const bool logWanted = std::any_of(c.env.begin(), c.env.end(), [](const Env& e) {
        return std::string(e.name) == "STATION_EXCHANGE_LOG";
    });
    // A log is expected only when the case names STATION_EXCHANGE_LOG and nothing was refused; for
    // example, LogUnwritable names it but counts 1 problem, so it expects no log.
    EXPECT_EQ(s.exchangeLog != nullptr, logWanted && c.problems == 0);

    // Cleared again so the next case, in the same process, starts from an unset environment.
    for (const Env& e : c.env) qunsetenv(e.name);
    qunsetenv(prefs::kSettingsFileVariable);
}

// A refused code counts as one problem and leaves the code empty: five characters, digits first,
// or a blank inside. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadSettingsSources,
    ::testing::Values(
        SettingsCase{"NothingConfigured", nullptr, nullptr, {}, "", "", 0},
        SettingsCase{"FromTheFile", "Line Maker", "AB12345678", {}, "Line Maker", "AB12345678", 0},
        SettingsCase{"NonAsciiKeptAsUtf8", "Pr\xC3\xBC" "fbau", nullptr, {}, "Pr\xC3\xBC" "fbau", "", 0},
        SettingsCase{"EnvironmentOverrides", "Line Maker", "AB12345678",
                     {{"STATION_HEAD_MANUFACTURER", "Other Maker"}, {"STATION_OPTION_ACCESS_CODE", "CD87654321"}},
                     "Other Maker", "CD87654321", 0},
        SettingsCase{"EmptyEnvironmentClearsTheFilesMaker", "Line Maker", nullptr,
                     {{"STATION_HEAD_MANUFACTURER", ""}}, "", "", 0},
        SettingsCase{"ShortCodeRefused", nullptr, "AB123", {}, "", "", 1},
        SettingsCase{"DigitsFirstRefused", nullptr, "1234567890", {}, "", "", 1},
        SettingsCase{"CodeWithBlankRefused", nullptr, nullptr, {{"STATION_OPTION_ACCESS_CODE", "AB 2345678"}}, "", "", 1},
        SettingsCase{"LogOpened", nullptr, nullptr, {{"STATION_EXCHANGE_LOG", "@DIR@/x.log"}}, "", "", 0},
        SettingsCase{"LogUnwritable", nullptr, nullptr, {{"STATION_EXCHANGE_LOG", "@DIR@/no/such/x.log"}}, "", "", 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SimulatedHeadIdentity, ReportsTheConfiguredMakerAndTakesOnlyTheConfiguredCode) {
    // The simulated head is built with this same identity, so it accepts option writes that carry
    // this code.
    headlink::HeadIdentity identity{"Line Maker", "AB12345678"};
    const app::HeadConnection head = app::SimulatedHead(1, 1, false, 40, &identity);
    headlink::CUSBChannel link(head.transport);
    link.SetHeadIdentity(identity);
    ASSERT_FALSE(link.ConnectHead());
    EXPECT_EQ(link.HeadManufacturer(), "Line Maker");
    ASSERT_TRUE(link.WriteOptions(headlink::BLOCK_CONFIG, 0, 0x08, 0x08));
    ASSERT_TRUE(link.ReadConfigRecord());
    EXPECT_TRUE(link.Config().Option(headlink::ConfigRecord::LEDINVERT));

    // Only the code changes here. The write still reports success, so the re-read record below is
    // the only evidence that the option was left set.
    link.SetHeadIdentity({"Line Maker", "ZZ00000000"});
    ASSERT_TRUE(link.WriteOptions(headlink::BLOCK_CONFIG, 0, 0x00, 0x08));  // no reply to tell
    ASSERT_TRUE(link.ReadConfigRecord());
    EXPECT_TRUE(link.Config().Option(headlink::ConfigRecord::LEDINVERT)) << "a wrong code changes nothing";
}

}  // namespace
}  // namespace apptest
