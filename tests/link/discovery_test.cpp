// Finding the head among the HID interfaces, and connecting to it.
#include "link/head_constants.h"
#include "link/hid_discovery.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using headsim::ForeignDevice;

ForeignDevice HeadLookalike(std::optional<std::u16string> manufacturer,
                            std::optional<std::u16string> product = u"ProbeLinkHubV4") {
    ForeignDevice d;
    d.vendorId = headlink::kHeadVendorId;
    d.productId = headlink::kHeadProductId;
    d.manufacturer = std::move(manufacturer);
    d.product = std::move(product);
    return d;
}

headlink::Discovery Find(headsim::SimBus& bus) {
    return headlink::FindHidDevice(bus, headlink::kHeadVendorId, headlink::kHeadProductId,
                               headlink::kHeadManufacturer, headlink::kHeadProduct);
}

TEST(Narrowing, UnitsAbove255BecomeQuestionMarks) {
    EXPECT_EQ(headlink::NarrowUtf16(u"Pr\u00FCf\u0100x"), "Pr\xFC" "f?x");
    EXPECT_EQ(headlink::NarrowUtf16(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(headlink::NarrowUtf16(u"\U0001F600"), "??");  // a surrogate pair is two units
}

TEST(Discovery, FirstEnumeratedHeadWinsOverLaterOnes) {
    headsim::SimBus bus;
    bus.AddForeign(ForeignDevice{});
    const int first = bus.AddHead(headsim::SimHead::MakeFactory());
    bus.AddHead(headsim::SimHead::MakeFactory());
    const auto found = Find(bus);
    EXPECT_EQ(found.result, headlink::kFound);
    ASSERT_NE(found.handle, nullptr);
    EXPECT_EQ(found.path, bus.PathOf(first));
}

struct DiscoveryCase {
    const char* name;
    std::vector<ForeignDevice> devices;  // in enumeration order, before any real head
    bool realHeadLast;
    int result;
};

class DiscoveryResults : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryResults, ReportsTheRightCode) {
    headsim::SimBus bus;
    for (const auto& d : GetParam().devices) bus.AddForeign(d);
    int head = -1;
    if (GetParam().realHeadLast) head = bus.AddHead(headsim::SimHead::MakeFactory());
    const auto found = Find(bus);
    EXPECT_EQ(found.result, GetParam().result);
    EXPECT_EQ(found.handle != nullptr, found.result == headlink::kFound);
    if (head >= 0) {
        EXPECT_EQ(found.path, bus.PathOf(head));
    }
}

ForeignDevice Unopenable() {
    ForeignDevice d = HeadLookalike(u"Sensor Test Systems");
    d.openable = false;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoveryResults,
    ::testing::Values(
        DiscoveryCase{"NothingPresent", {}, false, headlink::kNotFound},
        DiscoveryCase{"OnlyForeignDevices", {ForeignDevice{}}, false, headlink::kNotFound},
        DiscoveryCase{"ManufacturerAbove00FF", {HeadLookalike(u"Sensor Test Syst\u0113ms")}, false,
                      headlink::kNotFound},
        DiscoveryCase{"UnreadableManufacturer", {HeadLookalike(std::nullopt)}, false,
                      headlink::kStringsUnreadable},
        DiscoveryCase{"UnreadableProduct", {HeadLookalike(u"Sensor Test Systems", std::nullopt)},
                      false, headlink::kStringsUnreadable},
        DiscoveryCase{"UnreadableThenReadableMismatch",
                      {HeadLookalike(std::nullopt), HeadLookalike(u"Other")}, false,
                      headlink::kNotFound},
        DiscoveryCase{"MismatchThenUnreadable",
                      {HeadLookalike(u"Other"), HeadLookalike(std::nullopt)}, false,
                      headlink::kStringsUnreadable},
        DiscoveryCase{"UnreadableThenForeignIds", {HeadLookalike(std::nullopt), ForeignDevice{}},
                      false, headlink::kStringsUnreadable},
        DiscoveryCase{"UnreadableBeforeTheHead", {HeadLookalike(std::nullopt)}, true,
                      headlink::kFound},
        DiscoveryCase{"UnopenableSkipped", {Unopenable()}, true, headlink::kFound}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Discovery, WithoutWantedStringsTheFirstIdMatchIsFound) {
    headsim::SimBus bus;
    const int lookalike = bus.AddForeign(HeadLookalike(std::nullopt));
    bus.AddHead(headsim::SimHead::MakeFactory());
    const auto found =
        headlink::FindHidDevice(bus, headlink::kHeadVendorId, headlink::kHeadProductId, nullptr, nullptr);
    EXPECT_EQ(found.result, headlink::kFound);
    EXPECT_EQ(found.path, bus.PathOf(lookalike));
}

TEST_F(LinkFixture, ReconnectingReplacesTheStaleHandle) {
    EXPECT_TRUE(channel.HasHead());
    const std::string before = channel.HeadPath();
    bus->Unplug(headId);
    EXPECT_FALSE(channel.ReadConfigRecord()) << "the old handle is stale";
    EXPECT_TRUE(channel.ConnectHead()) << "no head present: disconnected";
    EXPECT_FALSE(channel.HasHead());
    bus->Plug(headId);
    EXPECT_FALSE(channel.ConnectHead());
    EXPECT_NE(channel.HeadPath(), before);
    EXPECT_TRUE(channel.ReadConfigRecord());
}

}  // namespace
}  // namespace linktest
