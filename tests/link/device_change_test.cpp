// Only the head coming or going moves a window; other HID devices change nothing.
#include "link/device_change.h"
#include "link/head_constants.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using headlink::DeviceChange;
using headlink::DeviceEvent;

// Builds a DeviceEvent from its kind and path. Vendor and product ids default to 0 for events
// whose ids the test does not care about, such as removals.
DeviceEvent Event(DeviceEvent::Kind kind, std::string path, std::uint16_t vid = 0,
                  std::uint16_t pid = 0) {
    return DeviceEvent{kind, std::move(path), vid, pid};
}

TEST_F(LinkFixture, UnrelatedDevicesComingAndGoingAreIgnored) {
    // A default ForeignDevice, given ids that are not the head's in its arrival event. While a
    // head is connected, that arrival moves nothing.
    const int keyboard = bus->AddForeign(headsim::ForeignDevice{});
    const std::string path = bus->PathOf(keyboard);
    EXPECT_EQ(headlink::HandleDeviceChange(channel, Event(DeviceEvent::Kind::Arrival, path, 0x046D, 0xC31C)),
              DeviceChange::Ignored);
    // Once the keyboard is unplugged, its removal names a path that is not the head's, so it is
    // ignored as well.
    bus->Unplug(keyboard);
    EXPECT_EQ(headlink::HandleDeviceChange(channel, Event(DeviceEvent::Kind::Removal, path)),
              DeviceChange::Ignored);
    // A removal that names no path counts only when the head's path is gone.
    EXPECT_EQ(headlink::HandleDeviceChange(channel, Event(DeviceEvent::Kind::Removal, "")),
              DeviceChange::Ignored);
    // After three ignored events the original head is still connected and answers a config read.
    EXPECT_TRUE(channel.HasHead());
    EXPECT_TRUE(channel.ReadConfigRecord());
}

TEST_F(LinkFixture, HeadRemovalAndReturnAreFollowed) {
    // The path is taken before the unplug, because the removal event has to name the head's own
    // path to count.
    const std::string path = channel.HeadPath();
    bus->Unplug(headId);
    EXPECT_EQ(headlink::HandleDeviceChange(channel, Event(DeviceEvent::Kind::Removal, path)),
              DeviceChange::HeadRemoved);
    EXPECT_FALSE(channel.HasHead());

    // While no head is connected any arrival tries to reconnect.
    const int keyboard = bus->AddForeign(headsim::ForeignDevice{});
    // With no head connected, even a foreign arrival makes the link try to reconnect. Finding
    // nothing there gives HeadNotFound rather than Ignored.
    EXPECT_EQ(headlink::HandleDeviceChange(channel, Event(DeviceEvent::Kind::Arrival, bus->PathOf(keyboard))),
              DeviceChange::HeadNotFound);

    bus->Plug(headId);
    EXPECT_EQ(headlink::HandleDeviceChange(channel, Event(DeviceEvent::Kind::Arrival, bus->PathOf(headId),
                                                      headlink::kHeadVendorId, headlink::kHeadProductId)),
              DeviceChange::HeadArrived);
    EXPECT_TRUE(channel.HasHead());
    // The value 2 is what the simulated head's config record holds, so seeing it proves the record
    // was read during the arrival handling.
    EXPECT_EQ(channel.Config().EXPANDBOARDROW, 2) << "the config record is read on arrival";
}

TEST_F(LinkFixture, PathlessRemovalCountsWhenTheHeadIsGone) {
    bus->Unplug(headId);
    // This path-less removal, unlike the one in the first test, comes while the head's path really
    // is gone, so it reports HeadRemoved.
    EXPECT_EQ(headlink::HandleDeviceChange(channel, Event(DeviceEvent::Kind::Removal, "")),
              DeviceChange::HeadRemoved);
}

}  // namespace
}  // namespace linktest
