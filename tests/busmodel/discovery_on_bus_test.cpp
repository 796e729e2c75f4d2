// The hidapi transport finds the head through hidapi's own calls: only the head's
// interfaces are opened, its manufacturer is compared as Unicode, and a head that left
// is found again by enumeration.
#include <chrono>
#include <thread>

#include "bus_run.h"

namespace busmodeltest {
namespace {

constexpr char kKeyboard[] = "046d:c31c:Logitech:USB Keyboard";
constexpr char kMouse[] = "046d:c077:Logitech:USB Optical Mouse";

TEST(DiscoveryOnBus, OpensOnlyInterfacesWithTheHeadsIds) {
    BusRun run({{"BUSMODEL_FOREIGN", std::string(kKeyboard) + ";" + kMouse}});
    const auto interfaces = run.Transport().EnumerateInterfaces();
    ASSERT_EQ(interfaces.size(), 3u);
    EXPECT_EQ(interfaces[2].path.rfind("/sim/", 0), 0u) << "not the bus model: " << interfaces[2].path;
    EXPECT_FALSE(run.channel->ConnectHead()) << "head not found";
    EXPECT_EQ(run.channel->HeadPath(), interfaces[2].path);
    run.channel->ConnectHead();  // a retry walks the bus again
    const Counters counters = run.Finish();
    EXPECT_EQ(counters.at("opens.head"), 2);
    EXPECT_EQ(counters.count("opens.foreign0"), 0u) << "the keyboard was opened";
    EXPECT_EQ(counters.count("opens.foreign1"), 0u) << "the mouse was opened";
    EXPECT_EQ(counters.at("handles.open_at_exit"), 0);
}

// Manufacturer names compared through hid_get_manufacturer_string (UTF-32 on this platform).
struct MakerCase {
    const char* name;
    std::string configured;  // UTF-8, the station's setting
    std::string reported;    // UTF-8, what the head reports
    bool found;
};

class ManufacturerOnBus : public ::testing::TestWithParam<MakerCase> {};

TEST_P(ManufacturerOnBus, ComparedAsUnicodeAndLoggedAsUtf8) {
    const MakerCase& c = GetParam();
    BusRun run({{"BUSMODEL_MANUFACTURER", c.reported}}, c.configured);
    const bool disconnected = run.channel->ConnectHead();
    EXPECT_EQ(!disconnected, c.found);
    if (c.found) {
        EXPECT_EQ(run.channel->HeadManufacturer(), c.reported);
        EXPECT_NE(run.Log().find("manufacturer \"" + c.reported + "\""), std::string::npos) << run.Log();
    } else {
        EXPECT_EQ(run.channel->OtherHeadManufacturer(), c.reported);
        EXPECT_NE(run.Log().find("one from \"" + c.reported + "\""), std::string::npos) << run.Log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ManufacturerOnBus,
    ::testing::Values(
        MakerCase{"SameCyrillic", "Испытатель", "Испытатель", true},
        MakerCase{"SameCjk", "试验头厂", "试验头厂", true},
        MakerCase{"SameOutsideBmp", "\U0001F600 Heads", "\U0001F600 Heads", true},
        MakerCase{"AnyWhenNoneConfigured", "", "Ελεγκτής", true},
        // Equal length, every character above U+00FF: narrowed they would both be "????".
        MakerCase{"OtherCjkOfEqualLength", "试验头厂", "测试设备", false},
        MakerCase{"OtherCyrillicOfEqualLength", "Тестер", "Датчик", false},
        MakerCase{"OtherOutsideBmp", "\U0001F600 Heads", "\U0001F601 Heads", false},
        MakerCase{"LatinOneAccents", "Prüfköpfe", "Prüfkopfe", false}),
    [](const auto& param) { return std::string(param.param.name); });

// The head drops off the bus while it answers a read (no device event tells anyone), and
// comes back under a new path; a new ConnectHead finds it by enumeration.
TEST(DiscoveryOnBus, HeadLeavingMidCommandIsFoundAgainByEnumeration) {
    BusRun run({{"BUSMODEL_FOREIGN", kKeyboard},
                {"BUSMODEL_FAULTS", "unplug,command=0x21,skip=2"},
                {"BUSMODEL_AWAY_MS", "1500"}});
    ASSERT_FALSE(run.channel->ConnectHead());
    const std::string firstPath = run.channel->HeadPath();
    std::array<std::uint8_t, 64> truth{}, block{};
    ASSERT_TRUE(run.channel->ReadBlock(headlink::BLOCK_INFO, truth));
    ASSERT_TRUE(run.channel->ReadBlock(headlink::BLOCK_INFO, block));
    block.fill(0xCC);
    EXPECT_FALSE(run.channel->ReadBlock(headlink::BLOCK_INFO, block)) << "the head left during it";
    EXPECT_TRUE(run.channel->ConnectHead()) << "nothing to find while the head is away";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool disconnected = true;
    while (disconnected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        disconnected = run.channel->ConnectHead();
    }
    ASSERT_FALSE(disconnected) << "the head came back but was not found";
    EXPECT_NE(run.channel->HeadPath(), firstPath);
    const auto mark = run.channel->MarkSteps();
    block.fill(0xCC);
    EXPECT_TRUE(run.channel->ReadBlock(headlink::BLOCK_INFO, block));
    EXPECT_TRUE(run.channel->ConfirmSince(mark));
    EXPECT_EQ(block, truth);

    const Counters counters = run.Finish();
    EXPECT_EQ(counters.at("faults.unplug"), 1);
    EXPECT_EQ(counters.at("head.paths_opened"), 2);
    EXPECT_EQ(counters.count("opens.foreign0"), 0u) << "searching while the head was away opened the keyboard";
    EXPECT_EQ(counters.at("handles.open_at_exit"), 0);
}

// A report waiting in the handle as it is opened (an IO reply) is not the firmware's answer.
TEST(DiscoveryOnBus, StaleReportAtOpenIsNotTakenForTheFirmwareInfo) {
    BusRun run(Variables{{"BUSMODEL_STALE_AT_OPEN", "1"}});
    ASSERT_FALSE(run.channel->ConnectHead());
    bool read = false;
    for (int attempt = 0; attempt < 3 && !read; ++attempt) read = run.channel->ReadFirmwareInfo();
    ASSERT_TRUE(read);
    EXPECT_EQ(run.channel->FirmwareInfo().version, 0x0560);
    EXPECT_EQ(run.Finish().at("stale.delivered"), 1);
}

}  // namespace
}  // namespace busmodeltest
