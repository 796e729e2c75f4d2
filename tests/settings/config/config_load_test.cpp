// Loading a file whose values are off in the ways files get off, and the refusals that change
// nothing at all.
#include <algorithm>
#include <fstream>

#include "config_fixture.h"
#include "fileio/fileio.h"
#include "settings/config/config_texts.h"
#include "settings/ini/ini_file.h"

namespace configtest {
namespace {

using headlink::ConfigRecord;
using headlink::MakeColour;
using headlink::UnitParameterRecord;

// The station the base file is saved from: one unit of three channels, every value distinct
// from the target's.
std::shared_ptr<headsim::SimHead> SourceStation() {
    // Every value set below differs from what TargetStation leaves, so a case can tell for each
    // value whether it came from the file.
    auto head = headsim::SimHead::MakeStation(1, 1, 3);
    ConfigRecord c = head->Config();
    c.GUIOVERD = 1;
    c.BAR = MakeColour(1, 2, 3), c.HIGH = MakeColour(4, 5, 6);
    // All eight addresses are set so that a case can check that the last one, index 7, made the
    // round trip.
    c.EXPANDBOARDADDRESS = {0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78};
    head->SetConfig(c);
    UnitContent u = ReadUnit(*head, 0);
    // Assigning a braced list shorter than 64 to a std::array sets the listed channels and zeroes
    // the other 61, so only the first three values of each array carry meaning.
    u.reference = {523, 600, 700}, u.high = {575, 660, 770}, u.low = {470, 540, 630};
    u.mask = {0, 1, 2};
    u.order = IdentityOrder();
    // The first three entries become 2,0,1 and the rest stay as the identity.
    u.order[0] = 2, u.order[1] = 0, u.order[2] = 1;
    // Plain assignment replaces every flag, so only the Pearson and order-enable bits are set
    // afterwards.
    u.params.flags = UnitParameterRecord::PEARSONEN_BIT | UnitParameterRecord::ORDERENABLE_BIT;
    u.params.USERGAIN = 5, u.params.VIEWDATARANGE_MAX = 3000, u.params.PERCENTAGE = 12;
    WriteUnit(*head, 0, u);
    return head;
}

// The target: a factory unit whose channel order is reversed and enabled.
std::shared_ptr<headsim::SimHead> TargetStation() {
    auto head = headsim::SimHead::MakeStation(1, 1, 3);
    UnitContent u = ReadUnit(*head, 0);
    std::reverse(u.order.begin(), u.order.end());
    // Reversing all 64 entries gives an order unlike both the identity and the file's 2,0,1, so a
    // case can see whether the order was kept, taken from the file or reset.
    u.params.SetFlag(UnitParameterRecord::ORDERENABLE_BIT, true);
    WriteUnit(*head, 0, u);
    return head;
}

struct Outcome {
    // before is the target's unit ahead of the load, after is the same unit once loaded, and file
    // is the source unit the saved file was made from.
    UnitContent before, after, file;
    ConfigRecord configBefore, configAfter;
};

template <typename T>
std::vector<T> First(const std::array<T, 64>& values, std::size_t n) {
    // Copies the first n entries, with n no more than 64, so a check compares only the channels
    // the unit has; First(reference, 3) of the source gives {523, 600, 700}.
    return {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string Counting(int n) {
    std::string out;
    // Counting(3) gives "1,2,3": a comma goes before every number but the first.
    for (int i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + std::to_string(i);
    return out;
}

struct LoadCase {
    const char* name;
    // Each triple is set in the saved file before the target loads it; an empty list loads the
    // file as saved.
    std::vector<std::array<std::string, 3>> overrides;  // section, key, value
    void (*check)(const Outcome&);
};

const LoadCase kLoadCases[] = {
    {"AsSaved", {}, [](const Outcome& o) {
         // Only the first three channels are compared, the ones the unit carries, while the
         // parameter record is compared whole through its encoding.
         EXPECT_EQ(First(o.after.reference, 3), First(o.file.reference, 3));
         EXPECT_EQ(First(o.after.mask, 3), First(o.file.mask, 3));
         EXPECT_EQ(First(o.after.order, 3), First(o.file.order, 3));
         EXPECT_EQ(o.after.params.Encode(), o.file.params.Encode());
         EXPECT_EQ(o.configAfter.BAR, MakeColour(1, 2, 3));
         EXPECT_EQ(o.configAfter.EXPANDBOARDADDRESS[7], 0x78);
     }},
    {"MalformedGlobalValuesAreNotTaken",
     {{"BARCOLOR", "BAR", "1,2"}, {"EXPANDBOARD", "EXPANDBOARDADDRESS", "1,2,3"},
      {"GLOBALPARAMETER", "GUIOVERD", ""}},
     [](const Outcome& o) {
         // BAR with two parts and an address list of three are not taken at all, yet HIGH from the
         // file is, so one bad key does not stop the others.
         EXPECT_EQ(o.configAfter.BAR, o.configBefore.BAR);
         EXPECT_EQ(o.configAfter.HIGH, MakeColour(4, 5, 6));
         EXPECT_EQ(o.configAfter.EXPANDBOARDADDRESS, o.configBefore.EXPANDBOARDADDRESS);
         // An empty GUIOVERD is not taken as a number: the value ends at 0, not at the file's 1.
         EXPECT_EQ(o.configAfter.GUIOVERD, 0);
     }},
    {"ReferenceOneTooLong", {{"EXPANDBOARD_00_PARA", "REFERENCE", "523,600,700,1"}},
     [](const Outcome& o) {
         // Four values for three channels: the whole list is refused and the target's reference
         // stays, while the unit's other keys are still taken.
         EXPECT_EQ(o.after.reference, o.before.reference);
         EXPECT_EQ(First(o.after.high, 3), First(o.file.high, 3));
         EXPECT_EQ(o.after.params.USERGAIN, 5);
     }},
    {"ReferenceOneTooShort", {{"EXPANDBOARD_00_PARA", "REFERENCE", "523,600"}},
     [](const Outcome& o) {
         EXPECT_EQ(o.after.reference, o.before.reference);
         EXPECT_EQ(First(o.after.low, 3), First(o.file.low, 3));
     }},
    {"OrderOfWrongLengthLeavesTheOrder", {{"EXPANDBOARD_00_PARA", "CHANNELORDER", "2,0"}},
     [](const Outcome& o) {
         // A two-entry order for three channels leaves the reversed order and its enable bit as
         // they were.
         EXPECT_EQ(o.after.order, o.before.order);
         EXPECT_TRUE(o.after.params.ORDERENABLE());
         EXPECT_EQ(o.after.params.USERGAIN, 5);
     }},
    {"OrderDisabledWritesTheIdentity", {{"EXPANDBOARD_00_PARA", "ORDERENABLE", "0"}},
     [](const Outcome& o) {
         // With ORDERENABLE at 0 the file's order is not written; the identity replaces the
         // target's reversed order.
         EXPECT_EQ(o.after.order, IdentityOrder());
         EXPECT_FALSE(o.after.params.ORDERENABLE());
     }},
    {"WideValuesKeepTheirLowBits",
     {{"EXPANDBOARD_00_PARA", "USERGAIN", "300"}, {"EXPANDBOARD_00_PARA", "VIEWDATARANGE_MAX", "70000"},
      {"EXPANDBOARD_00_PARA", "COL", "17"}, {"EXPANDBOARD_00_PARA", "ROW", "-1"},
      {"GLOBALPARAMETER", "GUIOVERD", "257"}},
     [](const Outcome& o) {
         // Each value keeps only the bits of its field: 300 - 256 = 44, 70000 - 65536 = 4464,
         // GUIOVERD 257 becomes 1, and COL and ROW keep four bits, so 17 becomes 1 and -1 becomes
         // 15.
         EXPECT_EQ(o.after.params.USERGAIN, 44);
         EXPECT_EQ(o.after.params.VIEWDATARANGE_MAX, 4464);
         EXPECT_EQ(o.after.entry.COL, 1);
         EXPECT_EQ(o.after.entry.ROW, 15);
         EXPECT_EQ(o.configAfter.GUIOVERD, 1);
     }},
    // A unit of more than 64 channels is saved with 64 values; those load back, more never do.
    {"MoreThan64ChannelsTakeListsOf64",
     {{"EXPANDBOARD_00_PARA", "CHANNELNUMBER", "80"}, {"EXPANDBOARD_00_PARA", "REFERENCE", Counting(64)},
      {"EXPANDBOARD_00_PARA", "THRESHOLD_HIGH", Counting(65)},
      {"EXPANDBOARD_00_PARA", "THRESHOLD_LOW", Counting(80)}},
     [](const Outcome& o) {
         // The count of 80 is taken, and a list of exactly 64 fills the whole array with 1 to 64;
         // lists of 65 and 80 are refused, so high and low stay as before.
         EXPECT_EQ(o.after.entry.CHANNELNUMBER, 80);
         EXPECT_EQ(o.after.reference[0], 1);
         EXPECT_EQ(o.after.reference[63], 64);
         EXPECT_EQ(o.after.high, o.before.high);
         EXPECT_EQ(o.after.low, o.before.low);
     }},
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ConfigLoadValues : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ConfigLoadValues, TakesWhatFitsAndLeavesTheRest) {
    TempDir dir;
    Rig source(SourceStation());
    source.BringUp();
    // The source's own save gives a real file; the overrides go into a copy, case.ini, so base.ini
    // stays as saved.
    ASSERT_TRUE(source.Save(dir / "base.ini"));
    settings::IniFile ini;
    ASSERT_TRUE(ini.Load(dir / "base.ini"));
    for (const auto& [section, key, value] : GetParam().overrides)
        ASSERT_TRUE(ini.SetValue(section, key, value));
    ASSERT_TRUE(ini.Save(dir / "case.ini"));

    Rig target(TargetStation());
    target.BringUp();
    Outcome o;
    // The snapshots are taken after bring-up and before the load, so the difference between before
    // and after is only what the load wrote.
    o.before = ReadUnit(*target.head, 0);
    o.file = ReadUnit(*source.head, 0);
    o.configBefore = target.head->Config();
    const auto r = target.Load(dir / "case.ini");
    // Bad values are skipped rather than refused, so every case must still load successfully.
    ASSERT_TRUE(r.ok) << r.message;
    o.after = ReadUnit(*target.head, 0);
    o.configAfter = target.head->Config();
    GetParam().check(o);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigLoadValues, ::testing::ValuesIn(kLoadCases),
                         [](const auto& param) { return std::string(param.param.name); });

// --- refusals ---

enum class Op { Save, Load };

struct Refusal {
    const char* name;
    Op op;
    std::uint8_t locks;  // lock flags in the link's mirror
    const char* headType;
    std::vector<std::array<std::string, 3>> overrides;  // of the file to load
    const char* message;  // the whole message, or its beginning followed by "..."
    // The head commands the attempt sends; an empty list means the refusal comes before any
    // exchange with the head.
    std::vector<std::string> tokens;
};

// The lock cases send nothing, while the others read block 254 once and then refuse.
const Refusal kRefusals[] = {
    {"SaveLocked", Op::Save, ConfigRecord::LOCK_SAVE, "ZENTARIOV2.1", {}, "保存菜单被禁止！", {}},
    {"LoadLocked", Op::Load, ConfigRecord::LOCK_LOAD, "ZENTARIOV2.1", {}, "载入菜单被禁止！", {}},
    {"LowerCaseDeviceType", Op::Load, 0, "ZentarioV2", {{"GLOBALPARAMETER", "DEVICETYPE", "zentariov2"}},
     "设备类型与配置参数不符!", {"READ_BLOCK 254"}},
    {"DeviceTypeNotUpperCased", Op::Load, 0, "zentariov2", {{"GLOBALPARAMETER", "DEVICETYPE", "ZentarioV2"}},
     "设备类型与配置参数不符!", {"READ_BLOCK 254"}},
    {"TenRows", Op::Load, 0, "ZENTARIOV2.1", {{"GLOBALPARAMETER", "GUIROW", "10"}},
     "文件载入失败！文件中的单元布局超出范围...", {"READ_BLOCK 254"}},
    {"NegativeColumns", Op::Load, 0, "ZENTARIOV2.1", {{"GLOBALPARAMETER", "GUICOL", "-1"}},
     "文件载入失败！文件中的单元布局超出范围...", {"READ_BLOCK 254"}},
    {"SeventyTwoBoardUnits", Op::Load, 0, "ZENTARIOV2.1",
     {{"EXPANDBOARD", "EXPANDBOARDROW", "8"}, {"EXPANDBOARD", "EXPANDBOARDCOL", "9"}},
     "文件载入失败！文件中的单元布局超出范围...", {"READ_BLOCK 254"}},
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class ConfigRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ConfigRefusal, ChangesNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    // The saved 1 x 2 station gives the file each case starts from, and each case then edits that
    // file.
    Rig rig(headsim::SimHead::MakeStation(1, 2));
    rig.BringUp();
    const auto file = dir / "station.ini";
    ASSERT_TRUE(rig.Save(file));
    {
        settings::IniFile ini;
        ASSERT_TRUE(ini.Load(file));
        for (const auto& [section, key, value] : c.overrides) ASSERT_TRUE(ini.SetValue(section, key, value));
        ASSERT_TRUE(ini.Save(file));
    }
    const std::string fileBefore = ReadText(file);
    // The device type changes only after the save, so the file keeps the type read at bring-up.
    rig.head->SetDeviceType(c.headType);
    ConfigRecord mirror = rig.link.Config();
    // The lock flags go into the link's mirror only, not onto the head.
    mirror.locks = c.locks;
    rig.link.SetConfig(mirror);
    rig.state.Locked([](engine::StationData& d) { d.SetGrid(1, 1); });  // differs from the file's
    // The whole 64 K address space and the config block are kept to show afterwards that no write
    // reached the head.
    const auto memoryBefore = rig.head->Memory(0, 0x10000);
    const auto configBlockBefore = rig.head->Block(headlink::BLOCK_CONFIG);
    // Recording starts here, so the save and edits above leave no tokens.
    auto& log = rig.Record();
    const std::size_t progressBefore = rig.ui.Calls().size();

    const auto check = c.op == Op::Save ? settings::CheckSaveAllowed(rig.link)
                                        : settings::CheckLoadAllowed(rig.link);
    // The check must pass exactly when no lock flag is set; for the other cases the refusal comes
    // from the file or the head.
    EXPECT_EQ(check.ok, c.locks == 0);
    // A save goes to new.ini, so a save that went ahead would create that file, which the end of
    // the test would catch.
    const auto target = c.op == Op::Save ? dir / "new.ini" : file;
    const auto r = c.op == Op::Save ? rig.Save(target) : rig.Load(target);

    EXPECT_FALSE(r.ok);
    const std::string expected = c.message;
    // A message ending in "..." is matched by its beginning only, and such refusals carry a
    // warning icon, while full messages carry none.
    if (expected.ends_with("...")) {
        EXPECT_TRUE(r.message.starts_with(expected.substr(0, expected.size() - 3))) << r.message;
        EXPECT_EQ(r.icon, engine::MessageIcon::Warning);
    } else {
        EXPECT_EQ(r.message, expected);
        EXPECT_EQ(r.icon, engine::MessageIcon::None);
        if (c.locks) {
            // A locked save or load gives the same message as its check.
            EXPECT_EQ(check.message, expected);
        }
    }
    EXPECT_EQ(r.caption, std::nullopt);
    EXPECT_FALSE(r.restartHead);
    EXPECT_FALSE(settings::RestartAfterLoad(rig.link, r));
    // Nothing may have changed: the head's commands, its memory and config block, the 1 x 1 grid,
    // the file, and the count of progress reports.
    EXPECT_EQ(log.Tokens(), c.tokens);
    EXPECT_EQ(rig.head->Memory(0, 0x10000), memoryBefore);
    EXPECT_EQ(rig.head->Block(headlink::BLOCK_CONFIG), configBlockBefore);
    EXPECT_EQ(rig.Grid(), (std::pair{1, 1}));
    EXPECT_EQ(ReadText(file), fileBefore);
    EXPECT_FALSE(fs::exists(dir / "new.ini"));
    EXPECT_EQ(rig.ui.Calls().size(), progressBefore);
}

// Even against a head whose device type is empty: a file without the key matches no head.
TEST(ConfigRefusal, MissingFileIsADeviceTypeMismatch) {
    TempDir dir;
    Rig rig(headsim::SimHead::MakeStation(1, 1));
    // The empty type is set before bring-up, so the mirror holds it too.
    rig.head->SetDeviceType("");
    rig.BringUp();
    const auto configBlock = rig.head->Block(headlink::BLOCK_CONFIG);
    auto& log = rig.Record();
    // The file is never created, and its absence is reported as a device type mismatch after one
    // read of block 254.
    const auto r = rig.Load(dir / "gone.ini");
    EXPECT_EQ(r.message, "设备类型与配置参数不符!");
    EXPECT_EQ(log.Tokens(), std::vector<std::string>{"READ_BLOCK 254"});
    EXPECT_EQ(rig.head->Block(headlink::BLOCK_CONFIG), configBlock);
    EXPECT_FALSE(fs::exists(dir / "gone.ini"));
}

TEST(ConfigRefusal, AFileWithoutSectionsOfOursIsNotAConfiguration) {
    TempDir dir;
    Rig rig(headsim::SimHead::MakeStation(1, 1));
    rig.BringUp();
    const auto configBlock = rig.head->Block(headlink::BLOCK_CONFIG);
    const auto file = dir.Path() / fileio::PathFromUtf8("\xE5\xA4\x87\xE6\xB3\xA8 notes.ini");  // 备注: named in UTF-8
    {
        // Sections and keys the configuration does not use, plus a line that is not key=value.
        std::ofstream out(file);
        out << "[Display]\nwidth=1024\nsome notes without sections\n";
    }
    auto& log = rig.Record();
    const auto r = rig.Load(file);
    EXPECT_FALSE(r.ok);
    // The message ends with the file's name as UTF-8.
    EXPECT_EQ(r.message, std::string("文件载入失败！") + settings::texts::kLoadNotConfig +
                             fileio::Utf8Name(file));
    EXPECT_EQ(r.icon, engine::MessageIcon::Warning);
    EXPECT_FALSE(r.restartHead);
    EXPECT_EQ(log.Tokens(), std::vector<std::string>{"READ_BLOCK 254"});
    EXPECT_EQ(rig.head->Block(headlink::BLOCK_CONFIG), configBlock);
}

// Each test is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace configtest
