// The library's link to the host's main loop: tasks posted from any thread run on the main thread in
// the order they were posted; a host may lend its own loop, and may refuse tasks.

#include <atomic>
#include <mutex>
#include <thread>

#include "HeadlessFixture.hpp"

using namespace HeadlessTest;

TEST(MainLoopLink, PostsFromSeveralThreadsRunOnTheMainThreadInPostOrder) {
    DG::Host::SetMainThread();
    const auto mainThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<int> posted; // order in which posts happened, recorded under the same lock as the post
    std::vector<int> ran;
    std::atomic<int> offMain{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                const int id = t * 1000 + i;
                std::lock_guard<std::mutex> lock(mutex);
                posted.push_back(id);
                DG::Host::PostTask([&, id] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    ran.push_back(id);
                });
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 400; }));
    EXPECT_EQ(ran, posted);
    EXPECT_EQ(offMain.load(), 0);
}

TEST(MainLoopLink, DelayedTasksRunInDueOrder) {
    std::vector<int> ran;
    DG::Host::PostDelayedTask(std::chrono::milliseconds(40), [&] { ran.push_back(3); });
    DG::Host::PostDelayedTask(std::chrono::milliseconds(20), [&] { ran.push_back(2); });
    DG::Host::PostDelayedTask(std::chrono::milliseconds(0), [&] { ran.push_back(1); });
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(MainLoopLink, HostLoopReceivesTasksAndMayRefuseThem) {
    std::vector<DG::Host::Task> hostQueue;
    bool refuse = false;
    DG::Host::SetTaskPoster([&](DG::Host::Task task) {
        if (refuse) return false;
        hostQueue.push_back(std::move(task));
        return true;
    });
    PageLog log;
    {
        TestPalette palette;
        Recorder recorder;
        palette.browser.RegisterAsynchJSObject(recorder.object);
        ASSERT_TRUE(palette.browser.LoadURL(GS::UniString("about:blank")));
        ASSERT_EQ(hostQueue.size(), 1u); // the navigation waits in the host's loop
        EXPECT_EQ(DG::Host::ProcessEvents(std::chrono::milliseconds(0)), 0u);
        hostQueue[0]();
        EXPECT_EQ(log.loads.size(), 1u);
        refuse = true;
        palette.browser.ExecuteJS(GS::UniString("sketchup.record(1)"));
        EXPECT_TRUE(recorder.calls.empty());
        ASSERT_FALSE(log.errors.empty());
        EXPECT_EQ(log.errors.back(), "the host refused the call of sketchup.record");
    }
    DG::Host::SetTaskPoster(nullptr);
}
