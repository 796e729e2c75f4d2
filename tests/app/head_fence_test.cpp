// The fence the closing sequence puts between the head and every other thread.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <mutex>
#include <vector>

#include "app/head_fence.h"

namespace {

using headlink::ReadStatus;
using headlink::Report;

// A device that takes every report and always has a reply; it notes the reports that reached it.
struct Recorder {
    std::mutex mutex;
    std::vector<int> written;  // byte 1 of each report
    int reads = 0;
};

class RecordingDevice : public headlink::HidDevice {
public:
    explicit RecordingDevice(Recorder& r) : r_(r) {}
    bool GetAttributes(std::uint16_t&, std::uint16_t&) override { return true; }
    std::optional<std::u16string> ManufacturerString() override { return std::nullopt; }
    std::optional<std::u16string> ProductString() override { return std::nullopt; }
    bool Write(const Report& report) override {
        std::lock_guard lock(r_.mutex);
        r_.written.push_back(report[1]);
        return true;
    }
    ReadStatus Read(Report&, std::chrono::milliseconds) override {
        std::lock_guard lock(r_.mutex);
        ++r_.reads;
        return ReadStatus::Ok;
    }

private:
    Recorder& r_;
};

class OneDeviceTransport : public headlink::HidTransport {
public:
    explicit OneDeviceTransport(Recorder& r) : r_(r) {}
    std::vector<std::string> Enumerate() override { return {"head"}; }
    std::unique_ptr<headlink::HidDevice> Open(const std::string&) override {
        return std::make_unique<RecordingDevice>(r_);
    }

private:
    Recorder& r_;
};

Report Numbered(int n) {
    Report r{};
    r[1] = static_cast<std::uint8_t>(n);
    return r;
}

// Counts the pauses that reached it.
struct CountingClock : headlink::Clock {
    void Pause(std::chrono::milliseconds) override { ++pauses; }
    std::atomic<int> pauses{0};
};

TEST(HeadFence, AnotherThreadFinishesItsCommandButStartsNoNewOne) {
    Recorder recorder;
    app::HeadFence fence;
    const auto transport = fence.Guard(std::make_shared<OneDeviceTransport>(recorder));
    const std::unique_ptr<headlink::HidDevice> device = transport->Open("head");
    const auto counting = std::make_shared<CountingClock>();
    const auto clock = fence.Guard(counting);

    // The worker thread writes the first report of a two-report command; then the fence closes.
    std::promise<void> closed;
    std::vector<bool> results;
    std::thread worker([&] {
        Report reply{};
        auto read = [&] { return device->Read(reply, std::chrono::milliseconds(0)) == ReadStatus::Ok; };
        results.push_back(device->Write(Numbered(1)));
        closed.get_future().wait();
        results.push_back(device->Write(Numbered(2)));  // the rest of its command
        results.push_back(read());                      // and its reply
        clock->Pause(std::chrono::milliseconds(20));    // ends at once
        results.push_back(device->Write(Numbered(3)));  // a new command
        results.push_back(read());
    });
    while (true) {
        std::lock_guard lock(recorder.mutex);
        if (!recorder.written.empty()) break;
    }
    fence.Close();
    closed.set_value();
    worker.join();

    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_TRUE(device->Write(Numbered(9)));  // the closing thread itself
    EXPECT_EQ(recorder.written, (std::vector<int>{1, 2, 9}));
    EXPECT_EQ(recorder.reads, 1);
    EXPECT_EQ(counting->pauses, 0);
    clock->Pause(std::chrono::milliseconds(20));
    EXPECT_EQ(counting->pauses, 1);
}

}  // namespace
