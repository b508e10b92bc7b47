#pragma once
// The host's main event loop: a queue of tasks that any thread may post to and only the thread that
// created the loop runs. Waiting functions take a deadline so a test never hangs on a silent add-on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace MivoHost {

class MainLoop {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    MainLoop(); // the constructing thread is the loop's thread
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // A native event loop that lives beside the tasks (the desktop host's GTK loop). While the loop
    // waits for tasks it lets the pump wait instead, dispatching its own events meanwhile; a posted
    // task wakes it.
    class Pump {
    public:
        virtual ~Pump() = default;
        virtual void Wake() = 0;                           // any thread
        virtual void WaitUntil(Clock::time_point end) = 0; // the loop's thread; may return early
    };
    // Null: plain waiting. The loop's thread, while no waiting function runs.
    void SetPump(Pump* pump);

    // Any thread.
    void Post(Task task);
    void Stop(); // ends Run() (and any waiting function) as soon as the running task returns
    std::size_t PendingCount() const;
    Clock::time_point LastPostTime() const;

    // The loop's thread only; elsewhere they do nothing and answer 0 / false.
    // Runs tasks until the queue is empty, including tasks posted meanwhile; answers how many ran.
    std::size_t RunPending();
    // Runs tasks until `done()` holds (checked before waiting and after every batch and at least
    // every 10 ms); false when the deadline passed first or Stop() was called.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);
    // Runs tasks until the queue is empty and nothing was posted for `quiet`; false at the deadline.
    bool RunUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline);
    // Runs tasks as they come until Stop().
    void Run();
    // Drops queued tasks without running them; answers how many were dropped.
    std::size_t Discard();

    bool OnLoopThread() const { return std::this_thread::get_id() == thread_; }

private:
    bool RunOne(); // false when the queue was empty
    // Waits (lock held on entry and on return) until `end`, a task or Stop().
    void WaitLocked(std::unique_lock<std::mutex>& lock, Clock::time_point end);

    const std::thread::id thread_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
    Clock::time_point lastPost_;
    bool stop_ = false;
    Pump* pump_ = nullptr;
};

} // namespace MivoHost
