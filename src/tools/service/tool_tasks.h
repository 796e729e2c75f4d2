#pragma once
// One background thread that runs a tool window's head work in the order it was posted:
// device events, the output start-up run and the operator's head operations. Nothing it runs
// touches a widget.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace service {

class ToolTasks {
public:
    ToolTasks();
    ~ToolTasks();  // Stop()
    ToolTasks(const ToolTasks&) = delete;
    ToolTasks& operator=(const ToolTasks&) = delete;

    // Queues a job; ignored once stopped.
    void Post(std::function<void()> job);
    // Drops the queued jobs, tells the running one to stop (Cancelled(), Wait()) and joins.
    void Stop();
    // True while a job is queued or running.
    bool Busy() const;
    // Set by Stop(); jobs look at it between their steps.
    const std::atomic<bool>& Cancelled() const { return cancelled_; }
    // Waits the given time inside a job; false when Stop() cut the wait short.
    bool Wait(std::chrono::milliseconds duration);

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace service
