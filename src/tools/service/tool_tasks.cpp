/*
 * Runs posted jobs one at a time, in posting order, on a thread that sleeps on a condition
 * variable between jobs.
 */
#include "tools/service/tool_tasks.h"

namespace service {

// thread_ is the last member declared, so the mutex, queue and flags exist before Run starts.
ToolTasks::ToolTasks() : thread_([this] { Run(); }) {}

ToolTasks::~ToolTasks() { Stop(); }

void ToolTasks::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        queue_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void ToolTasks::Stop() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // A Stop reached from a job on the task thread itself skips the join, which could never
    // return.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool ToolTasks::Busy() const {
    std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

bool ToolTasks::Wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns the predicate's value, so the result is true only when the
    // full time passed without a Stop.
    return !wake_.wait_for(lock, duration, [&] { return cancelled_.load(); });
}

void ToolTasks::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return cancelled_ || !queue_.empty(); });
        if (cancelled_) return;
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        lock.unlock();
        job();
        job = nullptr;  // whatever the job holds goes before the thread looks for the next
        lock.lock();
        running_ = false;
    }
}

}  // namespace service
