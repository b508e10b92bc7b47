// The host's main loop: work posted from other threads runs on the loop's thread, waiting functions
// end at their condition, at quiet, at Stop() or at the deadline.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MainLoop.hpp"

namespace {

using namespace std::chrono_literals;
using MivoHost::MainLoop;

TEST(MainLoop, RunsPostedWorkOnItsThreadUntilStopped) {
    MainLoop loop;
    std::vector<std::thread::id> ranOn;
    std::thread poster([&] {
        for (int i = 0; i < 20; ++i)
            loop.Post([&] { ranOn.push_back(std::this_thread::get_id()); });
        loop.Post([&] { loop.Stop(); });
    });
    loop.Run();
    poster.join();
    ASSERT_EQ(ranOn.size(), 20u);
    for (const std::thread::id& id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MainLoop, WorkPostedByWorkRunsInTheSameRound) {
    MainLoop loop;
    int depth = 0;
    std::function<void()> again = [&] {
        if (++depth < 5) loop.Post(again);
    };
    loop.Post(again);
    EXPECT_EQ(loop.RunPending(), 5u);
    EXPECT_EQ(loop.PendingCount(), 0u);
}

TEST(MainLoop, WaitsForQuietAndGivesUpAtTheDeadline) {
    MainLoop loop;
    std::atomic<int> ran{0};
    std::atomic<bool> keepPosting{true};
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) {
            loop.Post([&] { ++ran; });
            std::this_thread::sleep_for(5ms);
        }
        while (keepPosting) {
            loop.Post([&] { ++ran; });
            std::this_thread::sleep_for(5ms);
        }
    });
    // A steady trickle of posts (every 5 ms, with a wide margin for a loaded machine) never goes quiet
    // for 250 ms: the wait ends at its deadline.
    EXPECT_FALSE(loop.RunUntilQuiet(250ms, 600ms));
    keepPosting = false;
    poster.join();
    EXPECT_TRUE(loop.RunUntilQuiet(50ms, 2s));
    EXPECT_EQ(loop.PendingCount(), 0u);
    EXPECT_GE(ran.load(), 10);

    EXPECT_FALSE(loop.RunUntil([] { return false; }, 30ms));
    std::thread([&] {
        EXPECT_FALSE(loop.RunUntil([] { return true; }, 1s)) << "only the loop's thread runs it";
    }).join();
}

} // namespace
