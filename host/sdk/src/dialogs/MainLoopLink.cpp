// The library's link to the host's main loop: an installed poster, or a built-in queue for hosts
// that lend none; and a timer thread that posts delayed tasks when they fall due.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>

#include "DG/HostControl.hpp"

namespace DG::Host {

namespace {

using Clock = std::chrono::steady_clock;

struct Link {
    std::mutex mutex;
    std::condition_variable posted;
    TaskPoster poster;
    std::deque<Task> queue; // the built-in queue
    std::thread::id mainThread;
    bool mainThreadSet = false;
};

Link& TheLink() {
    static Link* link = new Link(); // outlives every static that might post while being destroyed
    return *link;
}

// Delayed tasks wait here; the thread posts each to the main loop when it falls due.
class TimerThread {
public:
    void Add(Clock::time_point due, Task task) {
        std::lock_guard<std::mutex> lock(mutex);
        timers.emplace(due, std::move(task));
        if (!started) {
            started = true;
            std::thread([this] { Run(); }).detach();
        }
        changed.notify_all();
    }

private:
    void Run() {
        // Named, so tools that count the add-on's worker threads can tell this one apart.
        pthread_setname_np(pthread_self(), "mivo-ui-timers");
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (timers.empty()) {
                changed.wait(lock);
                continue;
            }
            auto first = timers.begin();
            if (Clock::now() < first->first) {
                changed.wait_until(lock, first->first);
                continue;
            }
            Task task = std::move(first->second);
            timers.erase(first);
            lock.unlock();
            PostTask(std::move(task));
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<Clock::time_point, Task> timers; // equal due times keep their order
    bool started = false;
};

TimerThread& Timers() {
    static TimerThread* timers = new TimerThread();
    return *timers;
}

} // namespace

void SetTaskPoster(TaskPoster poster) {
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    link.poster = std::move(poster);
    if (!link.mainThreadSet) {
        link.mainThread = std::this_thread::get_id();
        link.mainThreadSet = true;
    }
}

bool PostTask(Task task) {
    Link& link = TheLink();
    TaskPoster poster;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        if (!link.poster) {
            link.queue.push_back(std::move(task));
            link.posted.notify_all();
            return true;
        }
        poster = link.poster;
    }
    return poster(std::move(task));
}

void PostDelayedTask(std::chrono::milliseconds delay, Task task) {
    if (delay.count() <= 0) {
        PostTask(std::move(task));
        return;
    }
    Timers().Add(Clock::now() + delay, std::move(task));
}

std::size_t ProcessEvents(std::chrono::milliseconds maxWait) {
    Link& link = TheLink();
    SetMainThread();
    std::size_t ran = 0;
    const auto end = Clock::now() + maxWait;
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(link.mutex);
            if (link.queue.empty()) {
                if (ran > 0) return ran;
                if (!link.posted.wait_until(lock, end, [&] { return !link.queue.empty(); })) return ran;
            }
            task = std::move(link.queue.front());
            link.queue.pop_front();
        }
        if (task) task();
        ++ran;
    }
}

void SetMainThread() {
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    if (!link.mainThreadSet) {
        link.mainThread = std::this_thread::get_id();
        link.mainThreadSet = true;
    }
}

bool OnMainThread() {
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    return !link.mainThreadSet || link.mainThread == std::this_thread::get_id();
}

} // namespace DG::Host
