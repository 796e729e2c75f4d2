#include "app/head_fence.h"

#include <mutex>

namespace app {
namespace {

using headlink::HidDevice;
using headlink::HidTransport;
using headlink::ReadStatus;
using headlink::Report;

// Every call comes from inside one of the link's exchanges, which hold its transfer lock, so
// the reports of one command are written one after another by one thread. Once the fence is
// closed, another thread's write passes only when its own write came just before (the rest of
// a command already begun), and its read only to collect the replies of a command it wrote.
// So no command is ever left half written at the head, no reply is left for the closing
// sequence to read, and each other thread's next new command fails without any I/O.
class FencedDevice final : public HidDevice {
public:
    FencedDevice(std::unique_ptr<HidDevice> device, std::shared_ptr<const HeadFence::State> fence)
        : device_(std::move(device)), fence_(std::move(fence)) {}
    bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
        return device_->GetAttributes(vendorId, productId);
    }
    std::optional<std::u16string> ManufacturerString() override { return device_->ManufacturerString(); }
    std::optional<std::u16string> ProductString() override { return device_->ProductString(); }

    bool Write(const Report& report) override {
        const std::thread::id self = std::this_thread::get_id();
        bool pass;
        {
            std::lock_guard lock(mutex_);
            pass = fence_->Passes() || (lastWriter_ == self && lastOpWasWrite_);
            if (!pass && replyOwner_ == self) replyOwner_ = {};
        }
        const bool ok = pass && device_->Write(report);
        std::lock_guard lock(mutex_);
        lastWriter_ = self;
        lastOpWasWrite_ = ok;
        if (ok) replyOwner_ = self;
        return ok;
    }

    ReadStatus Read(Report& report, std::chrono::milliseconds timeout) override {
        {
            std::lock_guard lock(mutex_);
            lastOpWasWrite_ = false;
            if (!fence_->Passes() && replyOwner_ != std::this_thread::get_id()) return ReadStatus::Failed;
        }
        return device_->Read(report, timeout);
    }

private:
    std::unique_ptr<HidDevice> device_;
    std::shared_ptr<const HeadFence::State> fence_;
    std::mutex mutex_;  // the state below; the I/O itself runs outside it
    std::thread::id lastWriter_;
    bool lastOpWasWrite_ = false;  // the last call was a write that went out
    std::thread::id replyOwner_;   // whose command the head is answering
};

class FencedTransport final : public HidTransport {
public:
    FencedTransport(std::shared_ptr<HidTransport> transport, std::shared_ptr<const HeadFence::State> fence)
        : transport_(std::move(transport)), fence_(std::move(fence)) {}
    std::vector<std::string> Enumerate() override { return transport_->Enumerate(); }
    std::vector<headlink::HidInterface> EnumerateInterfaces() override {
        return transport_->EnumerateInterfaces();
    }
    std::unique_ptr<HidDevice> Open(const std::string& path) override {
        std::unique_ptr<HidDevice> device = transport_->Open(path);
        if (!device) return nullptr;
        return std::make_unique<FencedDevice>(std::move(device), fence_);
    }
    bool HeadDeniedSinceEnumerate() const override { return transport_->HeadDeniedSinceEnumerate(); }

private:
    std::shared_ptr<HidTransport> transport_;
    std::shared_ptr<const HeadFence::State> fence_;
};

class FencedClock final : public headlink::Clock {
public:
    FencedClock(std::shared_ptr<headlink::Clock> clock, std::shared_ptr<const HeadFence::State> fence)
        : clock_(std::move(clock)), fence_(std::move(fence)) {}
    void Pause(std::chrono::milliseconds nominal) override {
        if (fence_->Passes()) clock_->Pause(nominal);
    }
    void PauseSince(std::chrono::milliseconds nominal,
                    std::chrono::steady_clock::time_point since) override {
        if (fence_->Passes()) clock_->PauseSince(nominal, since);
    }

private:
    std::shared_ptr<headlink::Clock> clock_;
    std::shared_ptr<const HeadFence::State> fence_;
};

}  // namespace

std::shared_ptr<HidTransport> HeadFence::Guard(std::shared_ptr<HidTransport> transport) {
    return std::make_shared<FencedTransport>(std::move(transport), state_);
}

std::shared_ptr<headlink::Clock> HeadFence::Guard(std::shared_ptr<headlink::Clock> clock) {
    return std::make_shared<FencedClock>(std::move(clock), state_);
}

void HeadFence::Close() {
    state_->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    state_->closed.store(true, std::memory_order_release);
}

bool HeadFence::State::Passes() const {
    return !closed.load(std::memory_order_acquire) ||
           owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace app
