/*
 * Implements the task queue. Post and Stop may run on any thread: each holds the mutex only to
 * change the queue or flag, then wakes both the condition variable and any pump. The run functions
 * work only on the constructing thread. They pop one task at a time under the lock and run it with
 * the lock released, and they wait through WaitLocked. stop_ is a one-shot flag: the run function
 * that sees it clears it and returns.
 */
#include "MainLoop.hpp"

#include <algorithm>
#include <utility>

namespace MivoHost {

namespace {
// Caps each wait in RunUntil, because `done()` can become true without any task being posted.
constexpr std::chrono::milliseconds kRecheck{10};
}

// Quiet time in RunUntilQuiet is measured from construction until the first post.
MainLoop::MainLoop() : thread_(std::this_thread::get_id()), lastPost_(Clock::now()) {}

void MainLoop::SetPump(Pump* pump) {
    std::lock_guard<std::mutex> lock(mutex_);
    pump_ = pump;
}

void MainLoop::Post(Task task) {
    Pump* pump = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        lastPost_ = Clock::now();
        // The pump pointer is copied under the lock so Wake can be called after the lock is
        // released.
        pump = pump_;
    }
    posted_.notify_all();
    if (pump != nullptr) pump->Wake();
}

void MainLoop::Stop() {
    Pump* pump = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        pump = pump_;
    }
    posted_.notify_all();
    if (pump != nullptr) pump->Wake();
}

// Returns at once if work or a stop is pending. The pump may return early, so every caller loops
// and checks its condition again.
void MainLoop::WaitLocked(std::unique_lock<std::mutex>& lock, Clock::time_point end) {
    if (!tasks_.empty() || stop_) return;
    if (pump_ == nullptr) {
        // The predicate guards against spurious wakeups and against a post made before the wait
        // began.
        posted_.wait_until(lock, end, [this] { return !tasks_.empty() || stop_; });
        return;
    }
    // The pump's events may post tasks: it waits without the lock.
    Pump* pump = pump_;
    // Waiting with the lock held would block any Post from the pump's event handlers, since Post
    // locks the same mutex.
    lock.unlock();
    pump->WaitUntil(end);
    lock.lock();
}

std::size_t MainLoop::PendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

MainLoop::Clock::time_point MainLoop::LastPostTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPost_;
}

bool MainLoop::RunOne() {
    Task task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return false;
        // The task is moved out before pop_front, so the popped slot no longer owns it.
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // The lock is released: a task may post further tasks.
    if (task) task();
    return true;
}

std::size_t MainLoop::RunPending() {
    if (!OnLoopThread()) return 0;
    std::size_t ran = 0;
    while (RunOne())
        ++ran;
    return ran;
}

// Each round runs the queued tasks, checks `done`, then checks Stop and the deadline. For example,
// with a 25 ms deadline, no tasks and `done` false, it waits in slices of at most 10 ms and
// returns false once 25 ms have passed.
bool MainLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    if (!OnLoopThread()) return false;
    const auto end = Clock::now() + deadline;
    for (;;) {
        RunPending();
        if (done()) return true;
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) {
            // Clearing the flag lets later run functions work normally.
            stop_ = false;
            return false;
        }
        const auto now = Clock::now();
        if (now >= end) return false;
        WaitLocked(lock, std::min(end, now + kRecheck));
    }
}

bool MainLoop::RunUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
    if (!OnLoopThread()) return false;
    const auto end = Clock::now() + deadline;
    for (;;) {
        RunPending();
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) {
            stop_ = false;
            return false;
        }
        const auto now = Clock::now();
        // For example, with quiet 100 ms and the last post 40 ms ago, this fails and the wait
        // below lasts until 60 ms later, unless the deadline comes first.
        if (tasks_.empty() && now - lastPost_ >= quiet) return true;
        if (now >= end) return false;
        // A post during the wait moves lastPost_, and the next round sets a new target.
        WaitLocked(lock, std::min(end, lastPost_ + quiet));
    }
}

void MainLoop::Run() {
    if (!OnLoopThread()) return;
    for (;;) {
        RunPending();
        std::unique_lock<std::mutex> lock(mutex_);
        // Hour-long waits repeat until work or Stop arrives; an early return from the pump just
        // loops here.
        while (tasks_.empty() && !stop_)
            WaitLocked(lock, Clock::now() + std::chrono::hours(1));
        if (stop_) {
            stop_ = false;
            return;
        }
    }
}

// Leaves stop_ and lastPost_ unchanged.
std::size_t MainLoop::Discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t n = tasks_.size();
    tasks_.clear();
    return n;
}

} // namespace MivoHost
