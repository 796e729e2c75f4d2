// Finding the head among the HID interfaces, and connecting to it.
#include "link/head_constants.h"
#include "link/hid_discovery.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using headsim::ForeignDevice;

// A foreign device with the head's vendor and product ids, so only its strings decide whether it
// is taken. std::nullopt makes a string unreadable.
ForeignDevice HeadLookalike(std::optional<std::u16string> manufacturer,
                            std::optional<std::u16string> product = u"ProbeLinkHubV4") {
    ForeignDevice d;
    d.vendorId = headlink::kHeadVendorId;
    d.productId = headlink::kHeadProductId;
    d.manufacturer = std::move(manufacturer);
    d.product = std::move(product);
    return d;
}

// The manufacturer string these tests configure; the simulated heads report it.
constexpr char kMaker[] = "Sensor Test Systems";

// A simulated head whose manufacturer matches kMaker, so Find accepts it.
std::shared_ptr<headsim::SimHead> MakerHead() {
    auto head = headsim::SimHead::MakeFactory();
    head->SetManufacturer(u"Sensor Test Systems");
    return head;
}

// Searches for the head's ids while also requiring kMaker as manufacturer and kHeadProduct as
// product.
headlink::Discovery Find(headsim::SimBus& bus) {
    return headlink::FindHidDevice(bus, headlink::kHeadVendorId, headlink::kHeadProductId, kMaker,
                                   headlink::kHeadProduct);
}

TEST(Narrowing, UnitsAbove255BecomeQuestionMarks) {
    // Each UTF-16 unit becomes one byte. Units up to 0xFF are kept as Latin-1, so U+00FC becomes
    // the byte 0xFC, while U+0100 becomes '?'.
    EXPECT_EQ(headlink::NarrowUtf16(u"Pr\u00FCf\u0100x"), "Pr\xFC" "f?x");
    // Narrowing stops at the first NUL unit, so the five units "ab\0cd" give "ab".
    EXPECT_EQ(headlink::NarrowUtf16(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(headlink::NarrowUtf16(u"\U0001F600"), "??");  // a surrogate pair is two units
}

// Enumeration order is foreign device, first head, second head. The path found must be that of the
// first head.
TEST(Discovery, FirstEnumeratedHeadWinsOverLaterOnes) {
    headsim::SimBus bus;
    bus.AddForeign(ForeignDevice{});
    const int first = bus.AddHead(MakerHead());
    bus.AddHead(MakerHead());
    const auto found = Find(bus);
    EXPECT_EQ(found.result, headlink::kFound);
    ASSERT_NE(found.handle, nullptr);
    EXPECT_EQ(found.path, bus.PathOf(first));
}

struct DiscoveryCase {
    const char* name;
    std::vector<ForeignDevice> devices;  // in enumeration order, before any real head
    // Whether a real MakerHead is added after the listed devices.
    bool realHeadLast;
    // The result code FindHidDevice must return.
    int result;
};

class DiscoveryResults : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryResults, ReportsTheRightCode) {
    headsim::SimBus bus;
    for (const auto& d : GetParam().devices) bus.AddForeign(d);
    int head = -1;
    if (GetParam().realHeadLast) head = bus.AddHead(MakerHead());
    const auto found = Find(bus);
    EXPECT_EQ(found.result, GetParam().result);
    // A handle is returned exactly when the result is kFound, never alongside an error code.
    EXPECT_EQ(found.handle != nullptr, found.result == headlink::kFound);
    if (head >= 0) {
        EXPECT_EQ(found.path, bus.PathOf(head));
    }
}

// A lookalike whose ids and manufacturer match but which cannot be opened. UnopenableSkipped
// expects the search to pass it and take the real head behind it.
ForeignDevice Unopenable() {
    ForeignDevice d = HeadLookalike(u"Sensor Test Systems");
    d.openable = false;
    return d;
}

// The result follows the last id-matching device examined. An unreadable string gives
// kStringsUnreadable unless a later id match has readable strings, which yields kNotFound; devices
// with other ids do not reset it. Any real head gives kFound. U+0113 narrows to '?', so "Syst?ms"
// mismatches.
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

// With nullptr for both wanted strings nothing is compared. The lookalike, whose manufacturer
// cannot even be read, is enumerated first and so is found ahead of the real head.
TEST(Discovery, WithoutWantedStringsTheFirstIdMatchIsFound) {
    headsim::SimBus bus;
    const int lookalike = bus.AddForeign(HeadLookalike(std::nullopt));
    bus.AddHead(headsim::SimHead::MakeFactory());
    const auto found =
        headlink::FindHidDevice(bus, headlink::kHeadVendorId, headlink::kHeadProductId, nullptr, nullptr);
    EXPECT_EQ(found.result, headlink::kFound);
    EXPECT_EQ(found.path, bus.PathOf(lookalike));
}

// The link's own search: with a configured manufacturer string only a head reporting it is
// taken; without one any head with the right ids and product string is, and the string it
// reported is kept for the operator to copy into the settings.
struct IdentityCase {
    const char* name;
    // Manufacturer string set on the link. An empty string means none is configured.
    std::string configured;
    std::vector<std::u16string> reported;  // one simulated head each, in enumeration order
    // Index into reported of the head expected to be connected, or -1 for none.
    int found;                             // index into reported, -1: none
};

class HeadIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(HeadIdentity, DecidesWhichHeadIsFound) {
    const IdentityCase& c = GetParam();
    auto bus = std::make_shared<headsim::SimBus>();
    // Carries the head ids but another product string, so it is never taken, even when no
    // manufacturer is configured.
    bus->AddForeign(HeadLookalike(u"Maker A", u"Other product"));
    std::vector<int> ids;
    for (const auto& maker : c.reported) {
        auto head = headsim::SimHead::MakeFactory();
        head->SetManufacturer(maker);
        ids.push_back(bus->AddHead(head));
    }
    headlink::CUSBChannel link(bus);
    link.SetHeadIdentity({c.configured, ""});
    // ConnectHead returns true when no head was connected and false on success, which is why it is
    // compared with c.found < 0.
    EXPECT_EQ(link.ConnectHead(), c.found < 0);
    if (c.found < 0) {
        // A failed search keeps no manufacturer string.
        EXPECT_EQ(link.HeadManufacturer(), "");
        return;
    }
    EXPECT_EQ(link.HeadPath(), bus->PathOf(ids[static_cast<std::size_t>(c.found)]));
    // The stored manufacturer is the found head's narrowed string, even when none was configured.
    // In the first case that is "Maker B".
    EXPECT_EQ(link.HeadManufacturer(),
              headlink::NarrowUtf16(c.reported[static_cast<std::size_t>(c.found)]));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadIdentity,
    ::testing::Values(IdentityCase{"NoneConfiguredTakesTheFirstHead", "", {u"Maker B", u"Maker A"}, 0},
                      IdentityCase{"ConfiguredSkipsOtherMakers", "Maker A", {u"Maker B", u"Maker A"}, 1},
                      IdentityCase{"ConfiguredAndAbsent", "Maker C", {u"Maker B"}, -1},
                      IdentityCase{"ComparedExactly", "maker b", {u"Maker B"}, -1},
                      IdentityCase{"NoneConfiguredNoHead", "", {}, -1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Unplugging makes the held handle stale. ConnectHead then drops it, and after the replug it opens
// the head again under the path the bus now gives it.
TEST_F(LinkFixture, ReconnectingReplacesTheStaleHandle) {
    EXPECT_TRUE(channel.HasHead());
    const std::string before = channel.HeadPath();
    bus->Unplug(headId);
    EXPECT_FALSE(channel.ReadConfigRecord()) << "the old handle is stale";
    // True here means the search failed, and the link is left with no head rather than the stale
    // handle.
    EXPECT_TRUE(channel.ConnectHead()) << "no head present: disconnected";
    EXPECT_FALSE(channel.HasHead());
    bus->Plug(headId);
    // False means the head was found and connected. The path check that follows shows the
    // replugged head was opened afresh.
    EXPECT_FALSE(channel.ConnectHead());
    EXPECT_NE(channel.HeadPath(), before);
    EXPECT_TRUE(channel.ReadConfigRecord());
}

}  // namespace
}  // namespace linktest

namespace linktest {
namespace {

// The keyboard and scanner carry other ids. An OpenCount of 1 shows that strings are read only
// from interfaces whose enumerated ids already match.
TEST(Discovery, OpensOnlyTheInterfacesWhoseEnumeratedIdsAreTheHeads) {
    headsim::SimBus bus;
    bus.AddForeign(ForeignDevice{});                                  // a keyboard
    bus.AddForeign(ForeignDevice{0x1234, 0x0001, u"Scan", u"Scanner"});  // a scanner
    const int head = bus.AddHead(MakerHead());
    const auto found = Find(bus);
    ASSERT_EQ(found.result, headlink::kFound);
    EXPECT_EQ(found.path, bus.PathOf(head));
    EXPECT_EQ(bus.OpenCount(), 1) << "nothing but the head was opened";
}

// The configured UTF-8 name is compared with the reported UTF-16 one as Unicode, not through
// NarrowUtf16. Two different non-Latin names of equal length therefore do not collide, and a
// rejected head's maker is named through OtherHeadManufacturer.
TEST(Discovery, ComparesManufacturersAsUnicodeAndNamesAHeadOfAnotherMaker) {
    struct Case {
        const char* name;
        std::u16string reported;
        const char* configured;  // UTF-8
        bool found;
        const char* other;       // the maker named when not found
    };
    const Case cases[] = {
        {"same Chinese name", u"\u6D4B\u8BD5\u516C\u53F8", "\xE6\xB5\x8B\xE8\xAF\x95\xE5\x85\xAC\xE5\x8F\xB8", true, ""},
        {"another Chinese name of the same length", u"\u6D4B\u8BD5\u516C\u53F8",
         "\xE7\x94\xB5\xE5\xAD\x90\xE5\x85\xAC\xE5\x8F\xB8", false,
         "\xE6\xB5\x8B\xE8\xAF\x95\xE5\x85\xAC\xE5\x8F\xB8"},
        {"Latin-1 beyond ASCII", u"Pr\u00FCfbau", "Pr\xC3\xBC" "fbau", true, ""},
        {"another maker", u"Other Maker", kMaker, false, "Other Maker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_shared<headsim::SimBus>();
        auto head = headsim::SimHead::MakeFactory();
        head->SetManufacturer(c.reported);
        bus->AddHead(head);
        headlink::CUSBChannel link(bus);
        link.SetHeadIdentity({c.configured, ""});
        EXPECT_EQ(!link.ConnectHead(), c.found);
        // On success HeadManufacturer equals the configured UTF-8 text. On failure it is empty.
        EXPECT_EQ(link.HeadManufacturer(), c.found ? std::string(c.configured) : std::string());
        // Names the maker of a head with the right ids but another manufacturer, in UTF-8, and
        // stays empty when the head was taken.
        EXPECT_EQ(link.OtherHeadManufacturer(), c.other);
    }
}

}  // namespace
}  // namespace linktest
