// The simulated HID bus: plugged devices and their paths, handles, restarts and the
// event thread.
#include "headsim/sim_bus.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "headsim/head_port.h"
#include "link/head_constants.h"

namespace headsim {

using Clock = std::chrono::steady_clock;

// All bus state sits behind one mutex in Core, which the bus, its handles, the worker and the
// restart handlers share, so a handle still answers (as dead) after the bus object is gone.
struct SimBus::Core {
    struct Device {
        std::shared_ptr<SimHead> head;  // null for a foreign device
        ForeignDevice foreign;
        bool plugged = true;
        std::string path;  // "" while unplugged
        // Taken from the foreign device, or set to the head's ids; events carry them, a removal's
        // included.
        std::uint16_t vendorId = 0, productId = 0;
    };
    // A scheduled return of a restarted head, due at a steady-clock time.
    struct Replug {
        Clock::time_point due;
        int id;
    };

    std::mutex mutex;
    // Signalled on every change of the devices, the event queue or the replugs.
    std::condition_variable changed;
    // Indexed by device id; entries are never removed, so an id stays valid for the bus's life.
    std::vector<Device> devices;
    // Every plug takes the next number, so a replugged device gets a new path that matches no
    // older handle.
    int nextNode = 0;
    std::chrono::milliseconds restartDelay{500};
    std::vector<Replug> replugs;
    std::deque<headlink::DeviceEvent> events;
    headlink::DeviceEventHandler handler;
    // True while the worker runs the handler without the lock; Stop waits for it to drop.
    bool delivering = false;
    std::uint64_t raised = 0;  // events queued so far
    std::uint64_t done = 0;    // events delivered or dropped by Stop()
    bool quit = false;
    bool headDenied = false;  // a head-id device refused an open since the last Enumerate
    // When false, RaiseLocked queues nothing, so events raised meanwhile are lost.
    bool deviceEvents = true;
    int opens = 0;  // Open() calls that found a plugged device
    // Stored by the constructor; WaitForEvents and Stop compare it to tell calls made from inside
    // a handler.
    std::thread::id worker;

    // Throws for an unknown id; the public Plug and Unplug reach this under a lock guard, which
    // releases the mutex as the exception leaves.
    Device& At(int id) {
        if (id < 0 || id >= static_cast<int>(devices.size()))
            throw std::out_of_range("no such simulated device");
        return devices[static_cast<std::size_t>(id)];
    }

    // No range check; callers pass ids of devices the bus created, and devices never shrink.
    bool Current(int id, const std::string& path) {
        const Device& d = devices[static_cast<std::size_t>(id)];
        return d.plugged && d.path == path;
    }

    void RaiseLocked(headlink::DeviceEvent::Kind kind, const Device& d, const std::string& path) {
        if (!handler || !deviceEvents) return;  // nobody hears it: lost, as on a real machine
        // The event carries the path it happened on, which for a removal is the path the device
        // just lost.
        events.push_back({kind, path, d.vendorId, d.productId});
        ++raised;
        changed.notify_all();
    }

    void CancelReplugsLocked(int id) {
        std::erase_if(replugs, [id](const Replug& r) { return r.id == id; });
    }

    // A pending replug is dropped first, so a manual plug overrides a restart's scheduled return;
    // plugging a plugged device raises no event.
    void PlugLocked(int id) {
        CancelReplugsLocked(id);
        Device& d = At(id);
        if (d.plugged) return;
        d.plugged = true;
        d.path = "/sim/hidraw" + std::to_string(nextNode++);
        if (d.head) d.head->SetOnBus(true);
        RaiseLocked(headlink::DeviceEvent::Kind::Arrival, d, d.path);
    }

    void UnplugLocked(int id) {
        CancelReplugsLocked(id);
        Device& d = At(id);
        if (!d.plugged) return;
        // The old path is kept for the removal event before the device's path is cleared.
        const std::string old = std::move(d.path);
        d.plugged = false;
        d.path.clear();
        if (d.head) d.head->SetOnBus(false);
        RaiseLocked(headlink::DeviceEvent::Kind::Removal, d, old);
    }

    // The head of device `id` took CMD_RESTART: it leaves now and comes back later.
    void OnRestart(int id) {
        std::lock_guard lock(mutex);
        if (quit || !At(id).plugged) return;  // pulled out meanwhile: it stays out
        UnplugLocked(id);
        // Example: with the default 500 ms the head is back, on a new path, half a second after
        // the restart.
        replugs.push_back({Clock::now() + restartDelay, id});
        changed.notify_all();
    }

    // Whether a replug is due at or before `by`; WaitForEvents uses it to wait out restarts that
    // were already due.
    bool ReplugDueLocked(Clock::time_point by) const {
        return std::any_of(replugs.begin(), replugs.end(),
                           [by](const Replug& r) { return r.due <= by; });
    }

    // The worker: plugs restarted heads back in when due and delivers the events in order.
    void Run() {
        std::unique_lock lock(mutex);
        while (!quit) {
            const Clock::time_point now = Clock::now();
            while (true) {
                // Plugs in every replug due by `now`, earliest first; each raises its own arrival
                // event before any is delivered.
                auto due = std::min_element(
                    replugs.begin(), replugs.end(),
                    [](const Replug& a, const Replug& b) { return a.due < b.due; });
                if (due == replugs.end() || due->due > now) break;
                const int id = due->id;
                replugs.erase(due);
                PlugLocked(id);
            }
            // One event per pass, taken off the queue before the lock is released, so a handler
            // can call back into the bus (Plug, Stop, even destroy it) without a deadlock; the
            // loop then looks at everything again.
            if (!events.empty() && handler) {
                const headlink::DeviceEvent event = std::move(events.front());
                events.pop_front();
                // A copy, so Stop clearing the handler during delivery does not destroy the
                // function being called.
                const headlink::DeviceEventHandler deliver = handler;
                delivering = true;
                lock.unlock();
                deliver(event);
                lock.lock();
                delivering = false;
                // Counted only after the handler returns, so WaitForEvents counts an event as done
                // once its handling has finished.
                ++done;
                changed.notify_all();
                continue;
            }
            // Wakes waiters such as WaitForEvents before sleeping, since the replugs of this pass
            // may be what they wait for.
            changed.notify_all();
            if (replugs.empty()) {
                // With no replugs pending, sleeps until a change; otherwise only until the
                // earliest replug is due.
                changed.wait(lock);
            } else {
                const auto next = std::min_element(
                    replugs.begin(), replugs.end(),
                    [](const Replug& a, const Replug& b) { return a.due < b.due; });
                changed.wait_until(lock, next->due);
            }
        }
    }
};

namespace {

// Each byte becomes one UTF-16 code unit of the same value, which matches the text for ASCII.
std::u16string Utf16(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

}  // namespace

// A handle opened on one path of a head: dead once that path is gone.
class SimBus::HeadHandle final : public headlink::HidDevice {
public:
    // The handle is bound to the device id, the path and the head's epoch at Open; it is current
    // only while the device stays plugged under that same path.
    HeadHandle(std::shared_ptr<Core> core, int id, std::string path, std::shared_ptr<SimHead> head,
               std::uint64_t epoch)
        : core_(std::move(core)),
          id_(id),
          path_(std::move(path)),
          head_(std::move(head)),
          epoch_(epoch),
          queue_(HeadPort::OpenQueue(*head_, epoch_)) {}
    // Only a queue that was actually opened is closed.
    ~HeadHandle() override {
        if (queue_ >= 0) HeadPort::CloseQueue(*head_, queue_);
    }

    bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
        if (!Current()) return false;
        vendorId = headlink::kHeadVendorId;
        productId = headlink::kHeadProductId;
        return true;
    }
    std::optional<std::u16string> ManufacturerString() override {
        if (!Current()) return std::nullopt;
        return head_->Manufacturer();
    }
    std::optional<std::u16string> ProductString() override {
        if (!Current()) return std::nullopt;
        return Utf16(headlink::kHeadProduct);
    }
    bool Write(const headlink::Report& report) override {
        // The epoch also catches a replug between this check and the head taking the report.
        return Current() && HeadPort::Write(*head_, epoch_, report);
    }
    headlink::ReadStatus Read(headlink::Report& report,
                              std::chrono::milliseconds timeout) override {
        // A replug gives the device a new path, so an old handle fails here even once the head is
        // back.
        if (!Current() || queue_ < 0) return headlink::ReadStatus::Failed;
        return HeadPort::Read(*head_, epoch_, queue_, report, timeout);
    }

private:
    // Takes the bus lock only briefly, to compare the device's plug state and path with the ones
    // this handle was opened on.
    bool Current() const {
        std::lock_guard lock(core_->mutex);
        return core_->Current(id_, path_);
    }

    std::shared_ptr<Core> core_;
    int id_;
    std::string path_;
    std::shared_ptr<SimHead> head_;
    std::uint64_t epoch_;
    int queue_;  // -1: opened as the head left the bus
};

// A handle of a device that is not a head: takes reports, never answers.
class SimBus::ForeignHandle final : public headlink::HidDevice {
public:
    ForeignHandle(std::shared_ptr<Core> core, int id, std::string path, ForeignDevice device)
        : core_(std::move(core)), id_(id), path_(std::move(path)), device_(std::move(device)) {}

    bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
        if (!Current()) return false;
        vendorId = device_.vendorId;
        productId = device_.productId;
        return true;
    }
    std::optional<std::u16string> ManufacturerString() override {
        if (!Current()) return std::nullopt;
        return device_.manufacturer;
    }
    std::optional<std::u16string> ProductString() override {
        if (!Current()) return std::nullopt;
        return device_.product;
    }
    // Writes are accepted and discarded while the device is on the bus.
    bool Write(const headlink::Report&) override { return Current(); }
    // Blocks up to the time-out, waking on every bus change: Failed as soon as the device is
    // unplugged or replugged, otherwise Timeout. A negative time-out counts as zero.
    headlink::ReadStatus Read(headlink::Report&, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(core_->mutex);
        const bool gone =
            core_->changed.wait_for(lock, std::max(timeout, std::chrono::milliseconds(0)),
                                    [&] { return !core_->Current(id_, path_); });
        return gone ? headlink::ReadStatus::Failed : headlink::ReadStatus::Timeout;
    }

private:
    bool Current() const {
        std::lock_guard lock(core_->mutex);
        return core_->Current(id_, path_);
    }

    std::shared_ptr<Core> core_;
    int id_;
    std::string path_;
    ForeignDevice device_;
};

// The worker's id is stored under the lock after the thread starts; no handler can run before
// Start, which can only follow construction.
SimBus::SimBus() : core_(std::make_shared<Core>()) {
    worker_ = std::thread([core = core_] { core->Run(); });
    std::lock_guard lock(core_->mutex);
    core_->worker = worker_.get_id();
}

// Queued events are dropped but counted as done and pending replugs are cancelled, so
// WaitForEvents callers are released and no restarted head comes back.
SimBus::~SimBus() {
    {
        std::lock_guard lock(core_->mutex);
        core_->quit = true;
        core_->handler = nullptr;
        core_->done += core_->events.size();
        core_->events.clear();
        core_->replugs.clear();
        core_->changed.notify_all();
    }
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();  // destroyed from an event handler: the worker ends after it returns
    else
        worker_.join();
}

// Heads and foreign devices share one id sequence in order of addition; a new device is plugged at
// once and raises no arrival event.
int SimBus::AddHead(std::shared_ptr<SimHead> head) {
    if (!head) throw std::invalid_argument("AddHead needs a head");
    int id;
    {
        std::lock_guard lock(core_->mutex);
        id = static_cast<int>(core_->devices.size());
        Core::Device d;
        d.head = head;
        d.vendorId = headlink::kHeadVendorId;
        d.productId = headlink::kHeadProductId;
        d.path = "/sim/hidraw" + std::to_string(core_->nextNode++);
        core_->devices.push_back(std::move(d));
        head->SetOnBus(true);
    }
    // The handler outlives neither the bus state nor its purpose: once the bus is gone a
    // restarting head simply stays off the bus.
    head->SetRestartHandler([weak = std::weak_ptr<Core>(core_), id] {
        if (const auto core = weak.lock()) core->OnRestart(id);
    });
    return id;
}

// A foreign device has no head, so it never restarts; it opens as a ForeignHandle unless it is
// marked not openable.
int SimBus::AddForeign(const ForeignDevice& device) {
    std::lock_guard lock(core_->mutex);
    const int id = static_cast<int>(core_->devices.size());
    Core::Device d;
    d.foreign = device;
    d.vendorId = device.vendorId;
    d.productId = device.productId;
    d.path = "/sim/hidraw" + std::to_string(core_->nextNode++);
    core_->devices.push_back(std::move(d));
    return id;
}

// An unknown id throws out_of_range.
void SimBus::Unplug(int id) {
    std::lock_guard lock(core_->mutex);
    core_->UnplugLocked(id);
    core_->changed.notify_all();
}

void SimBus::Plug(int id) {
    std::lock_guard lock(core_->mutex);
    core_->PlugLocked(id);
    core_->changed.notify_all();
}

// A negative delay becomes zero; only restarts after this call use the new delay.
void SimBus::SetRestartDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(core_->mutex);
    core_->restartDelay = std::max(delay, std::chrono::milliseconds(0));
}

// Empty for an unknown id as well as for an unplugged device.
std::string SimBus::PathOf(int id) const {
    std::lock_guard lock(core_->mutex);
    if (id < 0 || id >= static_cast<int>(core_->devices.size())) return {};
    return core_->devices[static_cast<std::size_t>(id)].path;
}

// Waits first until the replugs already due at the call are plugged in, then until every event
// raised by then is delivered or dropped; events raised later are not waited for.
void SimBus::WaitForEvents() {
    std::unique_lock lock(core_->mutex);
    // From a handler the later events cannot be delivered while it waits: nothing to wait for.
    if (std::this_thread::get_id() == core_->worker) return;
    const Clock::time_point called = Clock::now();
    core_->changed.wait(lock, [&] { return core_->quit || !core_->ReplugDueLocked(called); });
    // Read after the replug wait, so the arrival events of those replugs are included.
    const std::uint64_t target = core_->raised;
    core_->changed.wait(lock, [&] { return core_->quit || core_->done >= target; });
}

// Clears headDenied, so HeadDeniedSinceEnumerate reports only refusals after this listing.
std::vector<std::string> SimBus::Enumerate() {
    std::lock_guard lock(core_->mutex);
    std::vector<std::string> paths;
    for (const Core::Device& d : core_->devices)
        if (d.plugged) paths.push_back(d.path);
    core_->headDenied = false;
    return paths;
}

std::vector<headlink::HidInterface> SimBus::EnumerateInterfaces() {
    std::lock_guard lock(core_->mutex);
    std::vector<headlink::HidInterface> interfaces;
    for (const Core::Device& d : core_->devices)
        if (d.plugged) interfaces.push_back({d.path, d.vendorId, d.productId, true});
    core_->headDenied = false;
    return interfaces;
}

int SimBus::OpenCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->opens;
}

bool SimBus::HeadDeniedSinceEnumerate() const {
    std::lock_guard lock(core_->mutex);
    return core_->headDenied;
}

// Only a device plugged under exactly this path opens; a path from before a replug matches nothing
// and returns null without counting an open.
std::unique_ptr<headlink::HidDevice> SimBus::Open(const std::string& path) {
    std::lock_guard lock(core_->mutex);
    if (path.empty()) return nullptr;
    for (std::size_t i = 0; i < core_->devices.size(); ++i) {
        const Core::Device& d = core_->devices[i];
        if (!d.plugged || d.path != path) continue;
        // Counts every open that found the device, refused foreign devices included.
        ++core_->opens;
        const int id = static_cast<int>(i);
        if (d.head)
            return std::make_unique<HeadHandle>(core_, id, path, d.head, HeadPort::Epoch(*d.head));
        // An unopenable foreign device that has the head's vendor and product ids sets headDenied.
        if (!d.foreign.openable) {
            if (d.foreign.vendorId == headlink::kHeadVendorId && d.foreign.productId == headlink::kHeadProductId)
                core_->headDenied = true;
            return nullptr;
        }
        return std::make_unique<ForeignHandle>(core_, id, path, d.foreign);
    }
    return nullptr;
}

// Refused with an empty handler or once destruction has begun; events from before Start were never
// queued, since RaiseLocked drops them without a handler.
bool SimBus::Start(headlink::DeviceEventHandler handler) {
    if (!handler) return false;
    std::lock_guard lock(core_->mutex);
    if (core_->quit) return false;
    core_->handler = std::move(handler);
    core_->changed.notify_all();
    return true;
}

bool SimBus::DeliversEvents() const {
    std::lock_guard lock(core_->mutex);
    return core_->deviceEvents;
}

// Turning events off drops only those raised while off; events already queued are still delivered.
void SimBus::SetDeviceEvents(bool on) {
    std::lock_guard lock(core_->mutex);
    core_->deviceEvents = on;
}

// Clears the handler and drops the queued events, counting them as done; Start can install a
// handler again later.
void SimBus::Stop() {
    std::unique_lock lock(core_->mutex);
    core_->handler = nullptr;
    core_->done += core_->events.size();
    core_->events.clear();
    core_->changed.notify_all();
    // Once Stop() returns no handler call is running (unless Stop() is called from one).
    if (std::this_thread::get_id() != core_->worker)
        core_->changed.wait(lock, [&] { return !core_->delivering; });
}

}  // namespace headsim
