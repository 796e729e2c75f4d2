#pragma once
// Handles device events away from the UI thread, one at a time and in order: deciding whether
// the head came or went means reconnecting (which waits for the link's locks), and a removal
// is followed by a 2 s wait before the window reacts. Results come back through callbacks
// that the window marshals to its own thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "link/device_change.h"

namespace app {

class DeviceChangeWorker {
public:
    struct Reactions {
        std::function<void()> headArrived;         // the head was found and its config read
        std::function<void()> headGoing;           // the head is gone: called at once
        std::function<void()> headRemoved;         // ... and this after the removal wait
        std::function<void()> headMissing;         // looked for on arrival, and not found
    };

    DeviceChangeWorker(headlink::CUSBChannel& link, Reactions reactions,
                       std::chrono::milliseconds removalWait);
    ~DeviceChangeWorker();  // Stop()

    // Abandons queued events and waits for the one being handled; later posts are dropped.
    // Safe to repeat, and from any thread but the worker's.
    void Stop();

    void Post(const headlink::DeviceEvent& event);
    // True while events are queued or being handled.
    bool Busy() const;

private:
    void Run();

    headlink::CUSBChannel& link_;
    Reactions reactions_;
    std::chrono::milliseconds removalWait_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<headlink::DeviceEvent> queue_;
    bool handling_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::mutex joinMutex_;  // one joiner at a time
};

}  // namespace app
