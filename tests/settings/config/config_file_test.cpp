// What a save writes and that a load brings it back: whole stations round trip byte for byte,
// the file's sections, keys and value forms, and an existing file rewritten in place.
#include <algorithm>
#include <random>

#include "config_fixture.h"
#include "settings/ini/ini_file.h"

namespace configtest {
namespace {

using headlink::ConfigRecord;
using headlink::MakeColour;
using headlink::UnitParameterRecord;

// Every field the file carries set to something the factory never has; the layout stays
// rows x cols so that the grid and the expand-board layout agree.
void Scramble(headsim::SimHead& head, int rows, int cols, std::uint32_t seed) {
    // A seeded mt19937 makes each seed produce the same station every run.
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto u8 = [&] { return static_cast<std::uint8_t>(pick(0, 255)); };
    const auto u16 = [&] { return static_cast<std::uint16_t>(pick(0, 65535)); };
    const auto colour = [&] { return MakeColour(u8(), u8(), u8()); };

    ConfigRecord c = head.Config();
    c.options = u8();
    c.locks = 0;
    c.VIEWDATARANGE_MAX = u16();
    c.VIEWDATARANGE_MIN = u16();
    c.TYPE = u8();
    c.PERCENTAGE = u16();
    c.ALLOWEDTHRES_HIGH = u16();
    c.ALLOWEDTHRES_LOW = u16();
    c.GUIOVERD = u8();
    c.EXPANDBOARDNUM = u8();
    for (auto& a : c.EXPANDBOARDADDRESS) a = u8();
    c.EXPANDBOARDCOL = static_cast<std::uint8_t>(cols);
    c.EXPANDBOARDROW = static_cast<std::uint8_t>(rows);
    c.BAR = colour(), c.OVER = colour(), c.HIGH = colour(), c.LOW = colour(), c.MASK = colour();
    c.barFlags = static_cast<std::uint8_t>(pick(0, 7));
    head.SetConfig(c);

    // Every channel count that matters, 80 among them (used as 64).
    const int channelCounts[] = {40, 1, 0, 64, 80, 17, 33, 63, 2};
    // n % 9 cycles through the channel counts, so the 2 x 2 layout uses the first four and 3 x 3
    // uses all nine.
    for (int n = 0; n < rows * cols; ++n) {
        UnitContent u;
        u.entry = {static_cast<std::uint8_t>(pick(0, 15)), static_cast<std::uint8_t>(pick(0, 15)),
                   static_cast<std::uint8_t>(channelCounts[n % 9]), u8(), u8()};
        for (auto* a : {&u.reference, &u.high, &u.low})
            for (auto& v : *a) v = u16();
        for (auto& v : u.mask) v = static_cast<std::uint8_t>(pick(0, 15));
        u.order = IdentityOrder();
        // The shuffle keeps the order a permutation of 0..63 with the channels rearranged.
        std::shuffle(u.order.begin(), u.order.end(), rng);
        u.params.flags = u8();
        // The file holds this value to six significant digits, as 0.123457 in the small test
        // shows. The round trip therefore compares the two saved files, not the head values.
        u.params.PEARSONTHRES = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        u.params.USERGAIN = u8(), u.params.CURRENT = u8();
        u.params.DISCHARGETIME = u8(), u.params.DELAYTIME = u8();
        u.params.VIEWDATARANGE_MAX = u16(), u.params.VIEWDATARANGE_MIN = u16();
        u.params.ALLOWEDTHRES_HIGH = u16(), u.params.ALLOWEDTHRES_LOW = u16();
        u.params.PERCENTAGE = u16();
        WriteUnit(head, n, u);
    }
}

// A result passes only with ok set, this exact message and caption, and the information icon.
void ExpectSuccess(const settings::ConfigResult& r, const char* text, const char* caption) {
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, text);
    EXPECT_EQ(r.caption, std::optional<std::string>(caption));
    EXPECT_EQ(r.icon, engine::MessageIcon::Information);
}

// The parameter is a (rows, cols) layout.
class ConfigRoundTrip : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ConfigRoundTrip, LoadingIntoAnotherHeadAndSavingAgainGivesTheSameFile) {
    const auto [rows, cols] = GetParam();
    const int units = rows * cols;
    TempDir dir;
    Rig source(headsim::SimHead::MakeStation(rows, cols));
    // The seed differs per layout by adding the unit count.
    Scramble(*source.head, rows, cols, 20260314u + static_cast<std::uint32_t>(units));
    source.BringUp();
    const auto saved = source.Save(dir / "station.ini");
    ExpectSuccess(saved, "文件保存成功！", "参数保存");
    // Progress is reported from 0 of units up to units of units.
    EXPECT_EQ(source.ui.Calls().front(), (std::pair{0, units}));
    EXPECT_EQ(source.ui.Calls().back(), (std::pair{units, units}));

    Rig target(headsim::SimHead::MakeFactory());
    target.BringUp();
    // The factory option bits are read before the load, so the check below can show that the high
    // nibble survives the load.
    const std::uint8_t factoryOptions = target.head->Config().options;
    const auto loaded = target.Load(dir / "station.ini");
    ExpectSuccess(loaded, "文件载入成功！", "参数载入");
    EXPECT_EQ(target.Grid(), (std::pair{rows, cols}));
    // The option bits the file does not carry (language, certificate menu) stay the head's.
    EXPECT_EQ(target.head->Config().options & 0xF0, factoryOptions & 0xF0);
    // The low nibble of options comes from the file, so it matches the scrambled source.
    EXPECT_EQ(target.head->Config().options & 0x0F, source.head->Config().options & 0x0F);

    // The head restarts only once the operator has seen the message.
    EXPECT_EQ(target.head->RestartCount(), 0);
    // The load alone never restarts the head. The restart happens only through RestartAfterLoad,
    // after the message has been shown.
    ASSERT_TRUE(settings::RestartAfterLoad(target.link, loaded));
    EXPECT_EQ(target.head->RestartCount(), 1);
    target.bus->WaitForEvents();
    ASSERT_FALSE(target.link.ConnectHead());  // false: a head was found
    // The config and unit table are read again after the restart, so the second save reflects what
    // the head now holds.
    target.BringUp();

    ExpectSuccess(target.Save(dir / "again.ini"), "文件保存成功！", "参数保存");
    const std::string first = ReadText(dir / "station.ini");
    // The size check keeps a near-empty file from passing just because both saves are equal.
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(ReadText(dir / "again.ini"), first);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ConfigRoundTrip,
                         ::testing::Values(std::pair{2, 2}, std::pair{3, 3}),
                         [](const auto& p) {
                             // Test names become 2x2 and 3x3.
                             return std::to_string(p.param.first) + "x" +
                                    std::to_string(p.param.second);
                         });

// A 1 x 2 station: unit 0 with one channel, unit 1 with none and its channel order enabled.
std::shared_ptr<headsim::SimHead> SmallStation() {
    auto head = headsim::SimHead::MakeStation(1, 2, 40);
    ConfigRecord c = head->Config();
    c.options = ConfigRecord::BUZZERENABLE | ConfigRecord::LEDINVERT | ConfigRecord::ENGLISH;
    c.GUIOVERD = 1;
    c.ALLOWEDTHRES_HIGH = 120, c.ALLOWEDTHRES_LOW = 80;
    c.VIEWDATARANGE_MAX = 3000, c.VIEWDATARANGE_MIN = 100;
    c.PERCENTAGE = 15, c.TYPE = 2;
    c.barFlags = ConfigRecord::ENABLEBAR | ConfigRecord::ENABLEMASK;
    c.BAR = MakeColour(255, 0, 128), c.HIGH = MakeColour(1, 2, 3), c.LOW = MakeColour(10, 20, 30);
    c.OVER = MakeColour(0, 0, 0), c.MASK = MakeColour(100, 100, 100);
    head->SetConfig(c);

    UnitContent u0 = ReadUnit(*head, 0);
    u0.entry.CHANNELNUMBER = 1;
    u0.reference[0] = 523, u0.high[0] = 575, u0.low[0] = 470, u0.mask[0] = 2;
    u0.params.flags = UnitParameterRecord::TYPE_BIT | UnitParameterRecord::PEARSONEN_BIT;
    // Saved as 0.123457, which is also the value read back later.
    u0.params.PEARSONTHRES = 0.123456789;
    u0.params.CURRENT = 1, u0.params.DISCHARGETIME = 2, u0.params.DELAYTIME = 3;
    WriteUnit(*head, 0, u0);

    UnitContent u1 = ReadUnit(*head, 1);
    u1.entry.CHANNELNUMBER = 0;
    u1.params.flags = UnitParameterRecord::ORDERENABLE_BIT;
    WriteUnit(*head, 1, u1);
    return head;
}

TEST(ConfigSave, WritesEveryKeyInItsOrderAndFormAndLoadsTheEdgeUnitsBack) {
    TempDir dir;
    Rig rig(SmallStation());
    rig.BringUp();
    ASSERT_TRUE(rig.Save(dir / "small.ini"));
    // Expected text with CRLF line ends. Unit 01 has no channels, so its array keys are empty. A
    // CHANNELORDER line appears only in unit 01, whose ORDERENABLE is 1, and unit 00 with
    // ORDERENABLE 0 has none.
    EXPECT_EQ(ReadText(dir / "small.ini"), Crlf(R"([GLOBALPARAMETER]
DEVICETYPE=ZENTARIOV2.1
GUIROW=1
GUICOL=2
GUIOVERD=1
BUZZERENABLE=1
BUZZERINVERT=0
LEDENABLE=0
LEDINVERT=1
[PARAMETER]
ALLOWEDTHRES_HIGH=120
ALLOWEDTHRES_LOW=80
VIEWDATARANGE_MAX=3000
VIEWDATARANGE_MIN=100
PERCENTAGE=15
TYPE=2
[BARCOLOR]
ENABLEBAR=1
BAR=255,000,128
HIGH=001,002,003
LOW=010,020,030
ENABLEOVER=0
OVER=000,000,000
ENABLEMASK=1
MASK=100,100,100
[EXPANDBOARD]
EXPANDBOARDNUM=1
EXPANDBOARDADDRESS=112,0,0,0,0,0,0,0
EXPANDBOARDCOL=2
EXPANDBOARDROW=1
[EXPANDBOARD_00_PARA]
COL=0
ROW=0
ADDRESS=0
CHANNEL=0
CHANNELNUMBER=1
REFERENCE=523
THRESHOLD_HIGH=575
THRESHOLD_LOW=470
MASK=2
ORDERENABLE=0
PEARSONTHRES=0.123457
PEARSONEN=1
USERGAIN=7
CURRENT=1
DISCHARGETIME=2
DELAYTIME=3
VIEWDATARANGE_MAX=2000
VIEWDATARANGE_MIN=0
ALLOWEDTHRES_HIGH=100
ALLOWEDTHRES_LOW=100
PERCENTAGE=10
TYPE=1
[EXPANDBOARD_01_PARA]
COL=1
ROW=0
ADDRESS=0
CHANNEL=1
CHANNELNUMBER=0
REFERENCE=
THRESHOLD_HIGH=
THRESHOLD_LOW=
MASK=
CHANNELORDER=
ORDERENABLE=1
PEARSONTHRES=0.9
PEARSONEN=0
USERGAIN=7
CURRENT=0
DISCHARGETIME=0
DELAYTIME=0
VIEWDATARANGE_MAX=2000
VIEWDATARANGE_MIN=0
ALLOWEDTHRES_HIGH=100
ALLOWEDTHRES_LOW=100
PERCENTAGE=10
TYPE=0
)"));

    // Into a factory head of 40-channel units, with a channel order set everywhere.
    Rig target(headsim::SimHead::MakeStation(1, 2, 40));
    // Both target units get a reversed order with order enabled, so the load must overwrite them
    // rather than leave them as they are.
    for (int n = 0; n < 2; ++n) {
        UnitContent u = ReadUnit(*target.head, n);
        std::reverse(u.order.begin(), u.order.end());
        u.params.SetFlag(UnitParameterRecord::ORDERENABLE_BIT, true);
        WriteUnit(*target.head, n, u);
    }
    target.BringUp();
    // before0 is used only for the type and size of its reference array.
    const UnitContent before0 = ReadUnit(*target.head, 0);
    ASSERT_TRUE(target.Load(dir / "small.ini"));

    const UnitContent u0 = ReadUnit(*target.head, 0), u1 = ReadUnit(*target.head, 1);
    auto expected0 = before0.reference;
    // Channels past CHANNELNUMBER are zeroed by the load, not kept from the 40-channel head, so
    // only index 0 holds 523.
    expected0.fill(0);
    expected0[0] = 523;
    EXPECT_EQ(u0.reference, expected0);
    EXPECT_EQ(u0.high[0], 575);
    EXPECT_EQ(u0.low[0], 470);
    EXPECT_EQ(u0.mask[0], 2);
    EXPECT_EQ(u0.order, IdentityOrder());  // ORDERENABLE 0: the identity, bit cleared
    EXPECT_FALSE(u0.params.ORDERENABLE());
    EXPECT_DOUBLE_EQ(u0.params.PEARSONTHRES, 0.123457);
    EXPECT_EQ(u0.entry.CHANNELNUMBER, 1);

    const std::array<std::uint16_t, 64> zeros16{};
    const std::array<std::uint8_t, 64> zeros8{};
    EXPECT_EQ(u1.reference, zeros16);  // no channels: every array written as zeros
    EXPECT_EQ(u1.high, zeros16);
    EXPECT_EQ(u1.low, zeros16);
    EXPECT_EQ(u1.mask, zeros8);
    EXPECT_EQ(u1.order, zeros8);
    EXPECT_TRUE(u1.params.ORDERENABLE());
    EXPECT_DOUBLE_EQ(u1.params.PEARSONTHRES, 0.9);
}

// Replaces the first `from` at or after `anchor`; fails the test when there is none.
void ReplaceAfter(std::string& text, const std::string& anchor, const std::string& from,
                  const std::string& to) {
    // The search for from starts at the anchor, so the same key in an earlier section is skipped.
    // USERGAIN=7, for example, appears in every unit section.
    const auto a = text.find(anchor);
    ASSERT_NE(a, std::string::npos) << anchor;
    const auto at = text.find(from, a);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(ConfigSave, RewritesAnExistingFileInPlaceAndKeepsEverythingElse) {
    TempDir dir;
    const auto path = dir / "station.ini";
    // The first save comes from a 2 x 2 head with three channels per unit. The later 1 x 1 save
    // into the same file must leave the sections of units 1..3 alone.
    Rig large(headsim::SimHead::MakeStation(2, 2, 3));
    large.BringUp();
    ASSERT_TRUE(large.Save(path));

    // The operator's own lines, odd spacing and a foreign section around a 2 x 2 layout.
    std::string old = "; station set-up\r\n" + ReadText(path) + "\r\n[Foreign]\r\nx = y ; kept\r\n";
    ReplaceAfter(old, "[GLOBALPARAMETER]", "GUIROW=2", "  guirow =  2   ");
    ReplaceAfter(old, "[EXPANDBOARD_00_PARA]", "USERGAIN=7", "usergain\t= 7 ");
    WriteText(path, old);

    Rig small(headsim::SimHead::MakeStation(1, 1, 3));
    UnitContent u = ReadUnit(*small.head, 0);
    u.reference[0] = 999;
    u.params.USERGAIN = 5;
    WriteUnit(*small.head, 0, u);
    small.BringUp();
    ASSERT_TRUE(small.Save(path));

    // Only the values of the smaller station change, each on its own line; the sections of
    // units 1..3 stay as they were.
    std::string expected = old;
    // The rewritten line keeps the key's own spelling and the spaces before the value, while the
    // trailing spaces go.
    ReplaceAfter(expected, "[GLOBALPARAMETER]", "  guirow =  2   ", "  guirow =  1");
    ReplaceAfter(expected, "[GLOBALPARAMETER]", "GUICOL=2", "GUICOL=1");
    ReplaceAfter(expected, "[EXPANDBOARD]", "EXPANDBOARDCOL=2", "EXPANDBOARDCOL=1");
    ReplaceAfter(expected, "[EXPANDBOARD]", "EXPANDBOARDROW=2", "EXPANDBOARDROW=1");
    // The old first reference value of unit 0, followed by the comma before the second channel, so
    // only that value is replaced.
    const std::string oldReference =
        "REFERENCE=" + std::to_string(ReadUnit(*large.head, 0).reference[0]) + ",";
    ReplaceAfter(expected, "[EXPANDBOARD_00_PARA]", oldReference, "REFERENCE=999,");
    ReplaceAfter(expected, "[EXPANDBOARD_00_PARA]", "usergain\t= 7 ", "usergain\t= 5");
    EXPECT_EQ(ReadText(path), expected);
    // Only the ini file remains in the directory, so the rewrite leaves no temporary or backup
    // file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace configtest
