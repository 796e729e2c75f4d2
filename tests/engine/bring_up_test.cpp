// Bring-up and identification against the simulated head.
#include <algorithm>

#include "engine/branding.h"
#include "engine/engine_texts.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

using engine::StationData;

// Checks that Identify, run against a simulated head, reads the config record, menus, branding,
// device type and each unit's memory in a fixed order. It also checks that Identify dresses the
// window and copies each unit's limits, masks, channel order and settings into the station data.
// Slice cuts a window out of the token list and clamps both ends to its size, so a short trace
// gives a shorter slice instead of reading past the end. The first test checks the factory
// station's trace and window. The parameterised test seeds the last unit of several grid sizes
// with distinctive values and checks that they arrive.
std::vector<std::string> Slice(const std::vector<std::string>& v, std::size_t from, std::size_t n) {
    return {v.begin() + std::min(from, v.size()), v.begin() + std::min(from + n, v.size())};
}

TEST_F(EngineFixture, IdentifyLoadsTheFactoryStationInOrder) {
    // Clearing the trace first makes the tokens start with Identify's own reports.
    head->ClearTrace();
    ASSERT_EQ(engine.Identify(), engine::StationEngine::Outcome::Done);
    const auto t = Tokens(head->Trace());
    // Config record, menus, branding, device type, then the loader.
    const std::vector<std::string> start = {"READ_BLOCK 249", "READ_BLOCK 254",
                                            "LCD  BOOTING...     ", "READ_BLOCK 254",
                                            "READ_BLOCK 249", "READ_MEM 0000/64",
                                            "READ_MEM 0040/64", "READ_MEM 0080/64",
                                            "READ_MEM 00C0/64"};
    // The LCD token keeps the banner's full 20 characters. The head itself shows only the first
    // 16, as checked at the end of this test.
    EXPECT_EQ(Slice(t, 0, start.size()), start);
    // Unit 1 (base 640): six memory groups, then its firmware query.
    const std::vector<std::string> unit1 = {
        "READ_MEM 0380/64", "READ_MEM 03C0/64", "READ_MEM 0400/64", "READ_MEM 0440/64",
        "READ_MEM 0480/64", "READ_MEM 04C0/64", "READ_MEM 0500/64", "READ_MEM 0580/26",
        "READ_MEM 0580/26", "SELECT 70 02",     "UNIT_SEND",        "UNIT_RECEIVE",
        "SELECT 70 00"};
    // Every unit yields the same 13 tokens, so unit 1's tokens begin one unit's length after the
    // opening ones.
    const std::size_t perUnit = unit1.size();
    // For base 640, 0380 is base + 256, where the reference is read below. 0500 is base + 640, the
    // mask, and 0580 is base + 768, the 26-byte parameter record.
    EXPECT_EQ(Slice(t, start.size() + perUnit, perUnit), unit1);
    const std::vector<std::string> end = {"READ_MEM 0000/64", "READ_MEM 0040/64",
                                          "READ_MEM 0080/64", "READ_MEM 00C0/64", "FWINFO",
                                          "READ_BLOCK 249"};
    // After four units come the closing tokens. Slice's length of 100 just means "the rest", so
    // equality also proves that nothing follows them.
    EXPECT_EQ(Slice(t, start.size() + 4 * perUnit, 100), end);

    EXPECT_EQ(ui.MenuBar(), engine::kMenuChinese);
    EXPECT_EQ(ui.Pane(0).text, "已连接");
    EXPECT_EQ(ui.Pane(2).text, engine::DefaultBranding().Text(false));
    EXPECT_EQ(ui.Pane(2).align, engine::PaneAlign::Right);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(ui.MenuEnabled(m), true);
    EXPECT_EQ(ui.ItemEnabled(engine::kCmdSettings), false);
    EXPECT_EQ(ui.ItemEnabled(engine::kCmdExpandSetting), true);
    // Progress stands at 4 of a 0 to 4 range: one step per unit of the 2 x 2 factory station.
    EXPECT_EQ(ui.Progress(), 4);
    EXPECT_EQ(ui.ProgressRange(), std::make_pair(0, 4));
    EXPECT_EQ(head->LcdLine2(), " BOOTING...     ") << "the banner is cut at 16 characters";
}

// Grid size and whether the last unit's parameter record sets ORDERENABLE_BIT.
struct LoadCase {
    int rows, cols;
    bool orderEnabled;
};

class LoadStation : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadStation, FillsEveryUnitOfTheGrid) {
    const LoadCase p = GetParam();
    auto sim = headsim::SimHead::MakeStation(p.rows, p.cols, 40);
    // Give the last unit its own settings, masks and order to see them arrive.
    const int last = p.rows * p.cols - 1;
    // Each unit's memory spans 640 bytes, so its base is 640 times its index. For a 2 x 2 grid,
    // last is 3 and base is 1920.
    const unsigned base = 640u * last;
    auto params = headlink::UnitParameterRecord::Decode(
        std::span<const std::uint8_t, 26>(sim->Memory(base + 768, 26).data(), 26));
    // The record is decoded, altered and written back, so its other fields keep the simulator's
    // values.
    params.SetFlag(headlink::UnitParameterRecord::ORDERENABLE_BIT, p.orderEnabled);
    params.VIEWDATARANGE_MAX = 3000;
    params.VIEWDATARANGE_MIN = 200;
    params.PEARSONTHRES = 0.8125;
    params.USERGAIN = 3;
    params.CURRENT = 5;
    params.DISCHARGETIME = 6;
    params.DELAYTIME = 2;
    const auto encoded = params.Encode();
    sim->SetMemory(base + 768, {encoded.begin(), encoded.end()});
    std::vector<std::uint8_t> order(64);
    // The written order reverses the 64 slots, so slot 0 holds 63 and slot 39 holds 24.
    for (int i = 0; i < 64; ++i) order[i] = static_cast<std::uint8_t>(63 - i);
    sim->SetMemory(base + 704, order);
    std::vector<std::uint8_t> mask(64, 0);
    mask[5] = engine::MODE_HIDDEN;
    mask[45] = 9;  // beyond the channel count: not copied
    sim->SetMemory(base + 640, mask);
    auto unit = sim->Unit(last);
    // This version differs from the factory 0x0110, which unit 0 is checked to keep.
    unit.firmwareVersion = 0x0108;
    sim->SetUnit(last, unit);

    EngineRig f(sim);
    // An order left from an earlier load must be replaced.
    f.state.Locked([&](StationData& d) {
        auto& o = d.Record(last % p.cols, last / p.cols)->CHANNELORDER;
        // The first 40 entries are reversed beforehand. If the loader left the order alone, slot 0
        // would read 39 instead of 63, or instead of 0 when the order is disabled.
        std::reverse(o.begin(), o.begin() + 40);
    });
    ASSERT_EQ(f.engine.Identify(), engine::StationEngine::Outcome::Done);

    const StationData d = f.state.Snapshot();
    EXPECT_EQ(d.GUIROW, p.rows);
    EXPECT_EQ(d.GUICOL, p.cols);
    // Record takes the column first, so unit index last sits at column last % cols and row last /
    // cols.
    const auto& rec = *d.Record(last % p.cols, last / p.cols);
    EXPECT_EQ(rec.channelCount, 40);
    const auto reference = sim->Memory(base + 256, 128);
    // Each reference value is two bytes with the low byte first, so channel 39 comes from bytes 78
    // and 79.
    EXPECT_EQ(rec.REFERENCE[39], reference[78] | (reference[79] << 8));
    EXPECT_EQ(rec.REFERENCE[40], 0) << "only the channel count is copied";
    EXPECT_GT(rec.THRESHOLD_HIGH[0], rec.REFERENCE[0]);
    EXPECT_LT(rec.THRESHOLD_LOW[0], rec.REFERENCE[0]);
    EXPECT_EQ(rec.MASK[5], engine::MODE_HIDDEN);
    EXPECT_EQ(rec.MASK[45], 0);
    EXPECT_EQ(rec.CHANNELORDER[0], p.orderEnabled ? 63 : 0);
    EXPECT_EQ(rec.CHANNELORDER[39], p.orderEnabled ? 24 : 39);
    // The simulated unit has 40 channels, so slot 40 keeps the value 40 that the state held before
    // loading.
    EXPECT_EQ(rec.CHANNELORDER[40], 40) << "entries past the count keep their value";
    EXPECT_EQ(rec.VIEWDATARANGE_MAX, 3000.0);
    EXPECT_EQ(rec.VIEWDATARANGE_MIN, 200.0);
    EXPECT_EQ(rec.PEARSONEN, 1);
    EXPECT_EQ(rec.PEARSONTHRES, 0.8125);
    const auto& s = *d.Settings(last);
    EXPECT_EQ(s.USERGAIN, 3);
    EXPECT_EQ(s.CURRENT, 5);
    EXPECT_EQ(s.DISCHARGETIME, 6);
    EXPECT_EQ(s.DELAYTIME, 2);
    EXPECT_EQ(d.Firmware(last), 0x0108);
    EXPECT_EQ(d.Firmware(0), 0x0110);
    EXPECT_EQ(d.Record(0, 0)->PEARSONTHRES, 0.9);
}

// The 8 x 8 layout fills all 64 units.
INSTANTIATE_TEST_SUITE_P(Layouts, LoadStation,
                         ::testing::Values(LoadCase{2, 2, true}, LoadCase{3, 3, false},
                                           LoadCase{1, 8, true}, LoadCase{8, 8, false}));

}  // namespace
}  // namespace enginetest
