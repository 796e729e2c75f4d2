// The simulated bus: paths, handles going stale, restarts, foreign devices and events.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "link/head_constants.h"
#include "link/hid_discovery.h"
#include "sim_fixture.h"

namespace headsimtest {
namespace {

using headlink::DeviceEvent;
using headlink::ReadStatus;
using headlink::Report;
using headsim::ForeignDevice;
using headsim::SimBus;
using headsim::SimHead;
using Kind = DeviceEvent::Kind;

// Records the events the bus delivers.
struct EventLog {
    // The count defaults to 0 for handlers that do not enumerate the bus when an event arrives.
    void Add(const DeviceEvent& e, std::size_t present = 0) {
        // Locked because the bus can add events from its delivery while the test thread reads the
        // log.
        std::lock_guard lock(mutex);
        events.push_back(e);
        presentAtEvent.push_back(present);
    }
    // Returns a copy under the lock, so the caller can go through it without holding the mutex.
    std::vector<std::size_t> Present() {
        std::lock_guard lock(mutex);
        return presentAtEvent;
    }
    std::vector<DeviceEvent> Get() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<DeviceEvent> events;
    std::vector<std::size_t> presentAtEvent;  // devices enumerated from inside the handler
};

// Writes the one-report IO read and waits up to a second for an Ok reply, showing the handle still
// reaches a live head.
bool RoundTrip(headlink::HidDevice& device) {
    if (!device.Write(headlink::EncodeReadIo()[0])) return false;
    Report r{};
    return device.Read(r, 1000ms) == ReadStatus::Ok;
}

using Bus = HeadOnBus;

TEST_F(Bus, HandleOfAnEarlierPlugStaysDead) {
    const int keyboard = bus->AddForeign(ForeignDevice{});
    // Paths are numbered in plug order: the head added in SetUp first, then the foreign device.
    EXPECT_EQ(bus->Enumerate(), (std::vector<std::string>{"/sim/hidraw0", "/sim/hidraw1"}));
    const std::string oldPath = bus->PathOf(id);
    ASSERT_TRUE(RoundTrip(*device));

    // A read waiting for a reply fails as soon as the head is pulled.
    std::thread reader([&] {
        Report r{};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(device->Read(r, 5000ms), ReadStatus::Failed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    });
    // Gives the reader time to be blocked in Read before the pull.
    std::this_thread::sleep_for(20ms);
    bus->Unplug(id);
    reader.join();

    EXPECT_FALSE(head->OnBus());
    // A device that is off the bus has no path.
    EXPECT_EQ(bus->PathOf(id), "");
    EXPECT_EQ(bus->Enumerate(), std::vector<std::string>{bus->PathOf(keyboard)});
    EXPECT_EQ(bus->Open(oldPath), nullptr);

    bus->Plug(id);
    EXPECT_TRUE(head->OnBus());
    // The replugged head gets the next free number, not its old path, which stays unopenable.
    EXPECT_EQ(bus->PathOf(id), "/sim/hidraw2");
    EXPECT_EQ(bus->Open(oldPath), nullptr);
    Report r{};
    std::uint16_t vid = 0, pid = 0;
    // The old handle is dead for writes, reads and attributes even though the same head is back on
    // the bus.
    EXPECT_FALSE(device->Write(headlink::EncodeReadIo()[0]));
    EXPECT_EQ(device->Read(r, 0ms), ReadStatus::Failed);
    EXPECT_FALSE(device->GetAttributes(vid, pid));
    // The write two lines up was refused, so nothing from it reached the head's reply queue.
    EXPECT_EQ(head->HandleRead(r, 0ms), ReadStatus::Timeout);  // nothing the stale write left

    const auto fresh = bus->Open(bus->PathOf(id));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(RoundTrip(*fresh));
}

TEST_F(Bus, RestartLeavesTheBusAndComesBackReset) {
    EventLog log;
    // Records how many devices the handler itself sees on the bus at each event, showing the
    // handler may call back into the bus.
    ASSERT_TRUE(bus->Start([&, raw = bus.get()](const DeviceEvent& e) {
        log.Add(e, raw->Enumerate().size());  // calling back into the bus is fine
    }));
    bus->SetRestartDelay(30ms);
    // Builds up state that a restart should clear (unit selection, LCD text, IO bytes, an unread
    // reply) next to a block write that must survive it.
    Send(headlink::EncodeSelectUnit(0x70, 0x01));
    Send(headlink::EncodeLcdText("RUNNING"));
    Send(headlink::EncodeWriteBlock(17, std::array<std::uint8_t, 64>{1, 2, 3}));
    std::array<std::uint8_t, 64> io{};
    io.fill(0x11);
    // The IO write gives one reply, which is read here so only the reply from the next line is
    // left queued.
    Exchange(headlink::EncodeWriteIo(io), 1);
    Send(headlink::EncodeReadIo());  // a reply left unread
    const std::string oldPath = bus->PathOf(id);

    // The head leaves the bus at once; the 30ms delay only governs when it comes back.
    Send(headlink::EncodeRestart());
    EXPECT_FALSE(head->OnBus());
    EXPECT_TRUE(bus->Enumerate().empty());
    EXPECT_FALSE(device->Write(headlink::EncodeReadIo()[0]));

    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // Waits up to 3 seconds for the removal and arrival events, flushing the bus's delivery each
    // round.
    while (log.Get().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        bus->WaitForEvents();
    }
    const auto events = log.Get();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Removal);
    EXPECT_EQ(events[0].path, oldPath);
    EXPECT_EQ(events[1].kind, Kind::Arrival);
    EXPECT_EQ(events[1].path, bus->PathOf(id));
    EXPECT_NE(events[1].path, oldPath);
    for (const auto& e : events) {
        EXPECT_EQ(e.vendorId, headlink::kHeadVendorId);
        EXPECT_EQ(e.productId, headlink::kHeadProductId);
    }
    // When the arrival is delivered, the handler already finds the head enumerated again.
    EXPECT_EQ(log.Present().back(), 1u);
    EXPECT_EQ(head->RestartCount(), 1);

    // Volatile state is gone, blocks and memory are kept.
    EXPECT_TRUE(head->OnBus());
    EXPECT_EQ(head->LcdLine1(), "");
    EXPECT_EQ(head->LcdLine2(), "");
    const auto after = head->Io().bytes;
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(after[i], (i == 1 || (i >= 5 && i <= 9)) ? 0 : 0x11) << "io byte " << i;
    EXPECT_EQ(head->Block(17)[2], 3);
    EXPECT_FALSE(device->Write(headlink::EncodeReadIo()[0]));
    device = bus->Open(bus->PathOf(id));
    ASSERT_NE(device, nullptr);
    // The reply left unread before the restart is gone.
    EXPECT_TRUE(NothingQueued());
    const auto raw = Exchange(headlink::EncodeReadRaw(32, 0, 0), 1)[0];
    // A 32-channel read is a single reply, and all zeros shows the selection made before the
    // restart was cleared.
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](auto b) { return b == 0; }));  // deselected

    // A bus that goes away abandons a replug still pending.
    bus->Stop();
    // With delivery stopped and a 10-second delay, the restart leaves a replug pending.
    bus->SetRestartDelay(10s);
    Send(headlink::EncodeRestart());
    const auto start = std::chrono::steady_clock::now();
    device.reset();
    bus.reset();
    // Dropping the handle and the bus must not wait for the 10-second replug.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(head->OnBus());
}

TEST(BusEvents, DeliveredInOrderOnlyWhileStarted) {
    SimBus bus;
    const int keyboard = bus.AddForeign(ForeignDevice{});
    // Events before Start are not queued for later.
    bus.Unplug(keyboard);  // nobody listens yet: lost
    EventLog log;
    ASSERT_TRUE(bus.Start([&](const DeviceEvent& e) { log.Add(e); }));
    // Twenty plug and unplug pairs give 40 events; the extra unplug afterwards adds none.
    for (int i = 0; i < 20; ++i) {
        bus.Plug(keyboard);
        bus.Unplug(keyboard);
    }
    bus.Unplug(keyboard);  // already out: nothing happens
    bus.WaitForEvents();
    const auto events = log.Get();
    ASSERT_EQ(events.size(), 40u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, i % 2 == 0 ? Kind::Arrival : Kind::Removal);
        // Each plug takes a new number and its removal keeps it: events 0 and 1 use hidraw1,
        // events 2 and 3 use hidraw2, up to hidraw20 for events 38 and 39.
        EXPECT_EQ(events[i].path, "/sim/hidraw" + std::to_string(1 + i / 2));
        EXPECT_EQ(events[i].vendorId, ForeignDevice{}.vendorId);
    }
    // After Stop, a plug makes no event, so the count stays at 40.
    bus.Stop();
    bus.Plug(keyboard);
    bus.WaitForEvents();
    EXPECT_EQ(log.Get().size(), 40u);
}

TEST(BusDevices, ForeignDevicesLookLikeOtherHardware) {
    SimBus bus;
    ForeignDevice scanner;
    scanner.vendorId = 0x1234;
    scanner.productId = 0x0001;
    // A device without a manufacturer string reports it as absent, as checked below.
    scanner.manufacturer = std::nullopt;
    scanner.product = u"Scanner";
    ForeignDevice locked;
    locked.openable = false;
    const int scannerId = bus.AddForeign(scanner);
    const int lockedId = bus.AddForeign(locked);
    auto head = SimHead::MakeFactory();
    head->SetManufacturer(u"Maker \u00C4");
    const int headId = bus.AddHead(head);
    // Enumerate lists devices in the order they were added, the locked one included even though it
    // cannot be opened.
    ASSERT_EQ(bus.Enumerate(),
              (std::vector<std::string>{bus.PathOf(scannerId), bus.PathOf(lockedId),
                                        bus.PathOf(headId)}));

    EXPECT_EQ(bus.Open(bus.PathOf(lockedId)), nullptr);
    EXPECT_EQ(bus.Open("/sim/hidraw99"), nullptr);
    const auto device = bus.Open(bus.PathOf(scannerId));
    ASSERT_NE(device, nullptr);
    std::uint16_t vid = 0, pid = 0;
    ASSERT_TRUE(device->GetAttributes(vid, pid));
    EXPECT_EQ(vid, 0x1234);
    EXPECT_EQ(pid, 0x0001);
    EXPECT_EQ(device->ManufacturerString(), std::nullopt);
    EXPECT_EQ(device->ProductString(), u"Scanner");
    // The foreign device takes the write but never answers, so the read times out instead of
    // failing.
    EXPECT_TRUE(device->Write(headlink::EncodeReadIo()[0]));
    Report r{};
    EXPECT_EQ(device->Read(r, 20ms), ReadStatus::Timeout);

    // Matching is by vendor and product ID plus the manufacturer and product strings given in
    // UTF-8, so the head's UTF-16 manufacturer must be converted to match; the scanner and locked
    // device are skipped.
    const auto found =
        headlink::FindHidDevice(bus, headlink::kHeadVendorId, headlink::kHeadProductId,
                                "Maker \xC3\x84", headlink::kHeadProduct);  // UTF-8
    EXPECT_EQ(found.result, headlink::kFound);
    EXPECT_EQ(found.manufacturer, "Maker \xC3\x84");
    EXPECT_EQ(found.path, bus.PathOf(headId));
    ASSERT_NE(found.handle, nullptr);
    // NarrowUtf16 gives the single byte 0xC4 for the character, unlike the two-byte UTF-8 form
    // that FindHidDevice returns.
    EXPECT_EQ(headlink::NarrowUtf16(*found.handle->ManufacturerString()), "Maker \xC4");
    EXPECT_EQ(headlink::NarrowUtf16(*found.handle->ProductString()), headlink::kHeadProduct);
}

}  // namespace
}  // namespace headsimtest
