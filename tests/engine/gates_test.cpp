// The bring-up thread: gates that end the program, refused layouts, and one measurement at a time.
#include "engine/branding.h"
#include "engine/engine_texts.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

using engine::StationData;

// Tests the bring-up thread that StartBringUp launches. An unsupported device type or too-old
// firmware ends the program with exit code 0 and exactly one warning, and accepted heads go on to
// measuring with no message. Identify is also checked against layouts the station refuses and
// against branding chosen from the head's logo keyword. Further tests check the branding table
// itself and start bring-up repeatedly to show that at most one measurement ever runs.
struct GateCase {
    const char* name;
    const char* deviceType;
    std::uint16_t firmware;
    const char* message;  // nullptr: passes and measures
};

class Gates : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gates, RefuseWithTheirMessageOrMeasure) {
    const GateCase c = GetParam();
    auto sim = headsim::SimHead::MakeFactory();
    sim->SetDeviceType(c.deviceType);
    auto info = sim->FirmwareInfo();
    info.version = c.firmware;
    sim->SetFirmwareInfo(info);
    EngineRig rig(sim);
    // Progress is shown first, so the passing case can check that bring-up hid it again.
    rig.ui.ShowProgress();
    rig.engine.StartBringUp();
    if (c.message) {
        ASSERT_TRUE(rig.WaitFor([&] { return rig.ui.ExitCode().has_value(); }));
        EXPECT_EQ(*rig.ui.ExitCode(), 0);
        const auto messages = rig.ui.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].caption, std::string());
        EXPECT_EQ(messages[0].icon, engine::MessageIcon::Warning);
        EXPECT_FALSE(rig.engine.Measuring());
    } else {
        ASSERT_TRUE(rig.WaitFor([&] { return rig.engine.Measuring(); }));
        EXPECT_FALSE(rig.ui.ExitCode().has_value());
        EXPECT_TRUE(rig.ui.Messages().empty());
        EXPECT_FALSE(rig.ui.ProgressShown());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gates,
    ::testing::Values(GateCase{"LowerCaseTypeAccepted", "zentariov2", 0x0560, nullptr},
                      GateCase{"Firmware0056Passes", "ZENTARIOV2.1", 0x0056, nullptr},
                      GateCase{"UnsupportedType", "ZENTARIOV3", 0x0560, engine::texts::kUnsupportedBoard},
                      GateCase{"Firmware0055", "ZENTARIOV2.1", 0x0055, engine::texts::kFirmwareTooOld}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(GatesOrder, UnsupportedTypeGreysTheMenusAndLoadsNothing) {
    auto sim = headsim::SimHead::MakeFactory();
    sim->SetDeviceType("OTHERBOARD");
    EngineRig rig(sim);
    rig.engine.StartBringUp();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.ui.ExitCode().has_value(); }));
    for (int m = 0; m < 4; ++m) EXPECT_EQ(rig.ui.MenuEnabled(m), false);
    // GUIROW is still the 0 that the rig set, so the loader never ran after the refusal.
    EXPECT_EQ(rig.state.Snapshot().GUIROW, 0);
    // The pane is already dressed, which shows that identification ran before the type gate
    // refused the head.
    EXPECT_EQ(rig.ui.Pane(0).text, "已连接") << "identification dressed the window first";
}

TEST(Layout, TenRowsAreRefusedWithTheTitleAndTheFailLamp) {
    auto sim = headsim::SimHead::MakeStation(2, 2, 40);
    auto config = sim->Config();
    config.EXPANDBOARDROW = 10;
    config.EXPANDBOARDCOL = 1;
    sim->SetConfig(config);
    EngineRig rig(sim);
    // A 2 x 2 grid is set first, so the test can see the refusal keep it.
    rig.state.Locked([](StationData& d) { d.SetGrid(2, 2); });
    ASSERT_EQ(rig.engine.Identify(), engine::StationEngine::Outcome::Done);
    EXPECT_EQ(rig.ui.Title(), engine::texts::kLayoutRefused);
    // Byte 6 of the head's IO is the fail lamp, as the signalling table in the measurement tests
    // also reads it.
    EXPECT_EQ(sim->Io().bytes[6], 1);
    const auto d = rig.state.Snapshot();
    EXPECT_EQ(d.GUIROW, 2) << "the grid keeps its previous size";
    EXPECT_EQ(d.GUICOL, 2);
    // Progress stays at 0 because no unit was loaded.
    EXPECT_EQ(rig.ui.Progress(), 0);
}

TEST(Layout, NineByEightIsRefusedAsMoreThanTheUnitTable) {
    auto sim = headsim::SimHead::MakeStation(2, 2, 40);
    auto config = sim->Config();
    config.EXPANDBOARDROW = 9;
    config.EXPANDBOARDCOL = 8;
    sim->SetConfig(config);
    EngineRig rig(sim);
    ASSERT_EQ(rig.engine.Identify(), engine::StationEngine::Outcome::Done);
    // 9 x 8 makes 72 units, more than the 64 the unit table holds.
    EXPECT_EQ(rig.ui.Title(), engine::texts::kLayoutRefused);
    // Measuring such a layout stays inside the unit table.
    rig.engine.RunCycle();
    int selects = 0;
    for (const auto& tok : Tokens(sim->Trace())) selects += tok.rfind("READ_RAW", 0) == 0;
    // The count is of READ_RAW tokens: one raw read per table entry, 64 in all, even though the
    // layout asks for 72.
    EXPECT_EQ(selects, 64);
}

TEST(Branding, EnglishHeadWithALogoKeyword) {
    auto sim = headsim::SimHead::MakeFactory();
    auto config = sim->Config();
    config.options |= headlink::ConfigRecord::ENGLISH | headlink::ConfigRecord::CERTIFICATE_OFF;
    sim->SetConfig(config);
    // The keyword is in lower case, yet the NORDLAB branding appears below, while FindBranding
    // itself matches exactly.
    sim->SetLogoKeyword("nordlab");
    EngineRig rig(sim);
    // With the expand dialog open, identification is expected to refresh it exactly once.
    rig.ui.expandOpen = true;
    ASSERT_EQ(rig.engine.Identify(), engine::StationEngine::Outcome::Done);
    EXPECT_EQ(rig.ui.MenuBar(), engine::kMenuEnglish);
    EXPECT_EQ(rig.ui.Pane(0).text, "Connected");
    EXPECT_EQ(rig.ui.Pane(2).text, engine::FindBranding("NORDLAB").Text(true));
    EXPECT_TRUE(rig.ui.Logo());
    EXPECT_EQ(rig.ui.ItemEnabled(engine::kCmdCertificate), false);
    EXPECT_EQ(sim->LcdLine2(), engine::FindBranding("NORDLAB").lcdBanner);
    EXPECT_EQ(rig.ui.ExpandRefreshes(), 1);
}

TEST(Branding, TableHasSevenKeywordsForSixBrandings) {
    // Seven keywords map to six entries, so exactly one entry is reached by two of them.
    const char* keywords[] = {"NORDLAB", "KESTREL", "KSTL", "BLUEHARBOR", "MERIDIAN", "HUAXING", "OAKRIDGE"};
    std::set<const engine::Branding*> entries;
    int logos = 0, chineseOnly = 0;
    for (const char* k : keywords) {
        const engine::Branding* b = &engine::FindBranding(k);
        EXPECT_NE(b, &engine::DefaultBranding()) << k;
        // insert reports a new entry only once, so a shared entry is counted once for the logo and
        // language totals.
        if (entries.insert(b).second) {
            logos += b->logo;
            chineseOnly += b->textEn == nullptr;
            EXPECT_GE(std::string(b->lcdBanner).size(), 16u) << k;
        }
    }
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_EQ(logos, 1);
    EXPECT_EQ(chineseOnly, 1);
    EXPECT_EQ(&engine::FindBranding("nordlab"), &engine::DefaultBranding()) << "matched exactly";
    // For the entry without English text, asking for English returns the same text as asking for
    // Chinese.
    EXPECT_STREQ(engine::FindBranding("HUAXING").Text(true), engine::FindBranding("HUAXING").Text(false));
}

TEST_F(EngineFixture, ArrivalsDuringBringUpAndMeasurementNeverRunTwoMeasurements) {
    // A faster poll makes the head answer sooner, which widens the overlap between the starts
    // below.
    head->SetPollInterval(std::chrono::microseconds(200));
    for (int i = 0; i < 4; ++i) {
        engine.StartBringUp();
        // The four starts come 0, 15, 30 and 45 ms apart, overlapping a bring-up already under
        // way. A fifth start then arrives during measurement.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 * i));
    }
    ASSERT_TRUE(WaitFor([&] { return engine.Measuring(); }));
    engine.StartBringUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(engine.MaxConcurrentMeasurements(), 1);
    engine.StopAndJoin();
    EXPECT_FALSE(engine.Measuring());
}

}  // namespace
}  // namespace enginetest
