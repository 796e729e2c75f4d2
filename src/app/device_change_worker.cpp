/*
 * Runs one worker thread, started in the constructor, that takes device events from a queue
 * guarded by mutex_ and handles each with the lock released, so Post and Busy never wait for a
 * reconnect. Stop empties the queue, wakes the thread and joins it.
 */
#include "app/device_change_worker.h"

namespace app {

DeviceChangeWorker::DeviceChangeWorker(headlink::CUSBChannel& link, Reactions reactions,
                                       std::chrono::milliseconds removalWait)
    : link_(link), reactions_(std::move(reactions)), removalWait_(removalWait), thread_([this] { Run(); }) {}

DeviceChangeWorker::~DeviceChangeWorker() { Stop(); }

void DeviceChangeWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Events still queued are dropped, not handled.
        queue_.clear();
    }
    wake_.notify_all();
    // Serialises concurrent Stop calls so only one joins the thread.
    std::lock_guard join(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

void DeviceChangeWorker::Post(const headlink::DeviceEvent& event) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(event);
    }
    wake_.notify_all();
}

bool DeviceChangeWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return handling_ || !queue_.empty();
}

void DeviceChangeWorker::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const headlink::DeviceEvent event = queue_.front();
        queue_.pop_front();
        // Set before the lock is released, so Busy stays true between taking the event and
        // finishing it.
        handling_ = true;
        lock.unlock();
        const headlink::DeviceChange change = headlink::HandleDeviceChange(link_, event);
        lock.lock();
        if (change == headlink::DeviceChange::HeadArrived && !stopping_) {
            reactions_.headArrived();
        } else if (change == headlink::DeviceChange::HeadNotFound && !stopping_) {
            if (reactions_.headMissing) reactions_.headMissing();
        } else if (change == headlink::DeviceChange::HeadRemoved && !stopping_) {
            reactions_.headGoing();
            // Later events wait too, so the window sees removal and return in their order.
            wake_.wait_for(lock, removalWait_, [&] { return stopping_; });
            if (!stopping_) reactions_.headRemoved();
        }
        handling_ = false;
    }
}

}  // namespace app
