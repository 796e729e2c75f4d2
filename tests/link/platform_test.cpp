// The real transport and watcher start cleanly on a machine without any head.
#include "link/hidapi/hidapi_transport.h"
#include "link/udev/udev_watcher.h"
#include "link/usb_channel.h"
#include "gtest/gtest.h"

namespace {

// The host may or may not have HID devices. Every enumerated path must be non-empty, and opening a
// missing path yields nullptr.
TEST(Platform, HidapiEnumeratesAndFindsNoHeadWithoutFailing) {
    auto transport = std::make_shared<headlink::HidapiTransport>();
    for (const std::string& path : transport->Enumerate()) EXPECT_FALSE(path.empty());
    EXPECT_EQ(transport->Open("/nonexistent/hidraw99"), nullptr);
    headlink::CUSBChannel channel(transport);
    // True means no head was found. The block is skipped on a machine where one is actually
    // present.
    if (channel.ConnectHead()) {
        EXPECT_FALSE(channel.HasHead());
        EXPECT_FALSE(channel.ReadConfigRecord()) << "no head: every exchange fails at once";
    }
}

TEST(Platform, UdevWatcherStartsAndDispatchesNothingPending) {
    headlink::UdevWatcher watcher;
    int events = 0;
    // Start fails where udev is unavailable, and the watcher must then report no descriptor.
    if (watcher.Start([&](const headlink::DeviceEvent&) { ++events; })) {
        EXPECT_GE(watcher.Fd(), 0);
        // Nothing is pending on a fresh watcher, so a dispatch handles no events.
        EXPECT_EQ(watcher.Dispatch(), 0);
    } else {
        EXPECT_EQ(watcher.Fd(), -1);  // no udev in this environment: still clean
    }
    watcher.Stop();
    // After Stop, dispatching does nothing, and the callback was never run in either branch.
    EXPECT_EQ(watcher.Dispatch(), 0);
    EXPECT_EQ(events, 0);
}

TEST(Platform, HidIdPropertyIsParsed) {
    std::uint16_t vid = 0, pid = 0;
    // HID_ID holds bus, vendor and product in hex separated by colons. 000004B4 parses to vendor
    // 0x04B4 and 0000E006 to product 0xE006.
    EXPECT_TRUE(headlink::ParseHidId("0003:000004B4:0000E006", vid, pid));
    EXPECT_EQ(vid, 0x04B4);
    EXPECT_EQ(pid, 0xE006);
    EXPECT_FALSE(headlink::ParseHidId("garbage", vid, pid));
    // A null property string is refused rather than parsed.
    EXPECT_FALSE(headlink::ParseHidId(nullptr, vid, pid));
}

}  // namespace
