// The delivery queue on its own: no host is bound here, so every post is refused the way a host
// without the call-from-event-loop service refuses it.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TestSupport.hpp"
#include "bridge/MainThreadDispatch.hpp"
#include "storage/DebugLog.hpp"

namespace {

// Exercises the delivery queue directly. DispatchToMainThread queues an entry and tries to post
// it, and a refused post is written to the debug log. TakePendingDeliveries hands back every
// queued entry in order, empties the queue and reports the active bridge through its out
// parameter. DrainDeliveries is checked with no bridge set. Draining in both SetUp and TearDown
// keeps entries from one test out of the next.
struct DispatchQueue : ::testing::Test {
    MivoTest::TempFolder data;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    void SetUp() override { TakePendingDeliveries(nullptr); }
    void TearDown() override { TakePendingDeliveries(nullptr); }
};

TEST_F(DispatchQueue, RefusedPostIsLoggedAndTheEntryWaitsForTheNextDrain) {
    DispatchToMainThread(GS::UniString("r1"), GS::UniString("{\"ok\":true}"), false);
    // The third argument is the error flag that TakePendingDeliveries returns as isError.
    DispatchToMainThread(GS::UniString("r2"), GS::UniString("Line \"one\"\nline two"), true);

    const std::string log = MivoTest::ReadFile(DebugLogPath());
    // 0x81060387, the code of a missing service, in signed decimal.
    EXPECT_NE(log.find("] dispatch: CallFromEventLoop err=-2130312313\n"), std::string::npos) << log;

    // The pointer starts as a non-null value that is never dereferenced, so nullptr afterwards
    // proves the call wrote the out parameter.
    MivoBridge* bridge = reinterpret_cast<MivoBridge*>(1);
    const std::vector<PendingDelivery> taken = TakePendingDeliveries(&bridge);
    EXPECT_EQ(bridge, nullptr); // no palette has announced one
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].requestId.Utf8(), "r1");
    EXPECT_EQ(taken[0].payload.Utf8(), "{\"ok\":true}");
    EXPECT_FALSE(taken[0].isError);
    EXPECT_EQ(taken[1].requestId.Utf8(), "r2");
    EXPECT_EQ(taken[1].payload.Utf8(), "Line \"one\"\nline two");
    EXPECT_TRUE(taken[1].isError);
    EXPECT_TRUE(TakePendingDeliveries(nullptr).empty()); // the queue was left empty
}

TEST_F(DispatchQueue, ConcurrentWorkersKeepEachOnesOrderAndLoseNothing) {
    // Four workers each post 200 ids of the form worker:index, 800 in all.
    constexpr int kWorkers = 4, kEach = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([w] {
            for (int i = 0; i < kEach; ++i)
                DispatchToMainThread(GS::UniString(std::to_string(w) + ":" + std::to_string(i)),
                                     GS::UniString("x"), false);
        });
    std::vector<PendingDelivery> all;
    // The main thread drains while the workers are still posting, for up to 1000 rounds, so takes
    // overlap with posts.
    for (int rounds = 0; rounds < 1000 && all.size() < kWorkers * kEach; ++rounds) {
        for (PendingDelivery& d : TakePendingDeliveries(nullptr))
            all.push_back(std::move(d));
        std::this_thread::yield();
    }
    for (std::thread& t : workers)
        t.join();
    // Entries posted after the last round are collected once the workers have joined.
    for (PendingDelivery& d : TakePendingDeliveries(nullptr))
        all.push_back(std::move(d));

    ASSERT_EQ(all.size(), std::size_t(kWorkers * kEach));
    std::vector<int> next(kWorkers, 0);
    // Only each worker's own order is checked with next[w]; entries from different workers may
    // interleave freely.
    for (const PendingDelivery& d : all) {
        const std::string id = d.requestId.Utf8();
        const int w = std::stoi(id.substr(0, id.find(':')));
        EXPECT_EQ(std::stoi(id.substr(id.find(':') + 1)), next[w]++) << id;
    }
}

TEST_F(DispatchQueue, DrainWithoutBridgeDropsEverythingAndSucceeds) {
    DispatchToMainThread(GS::UniString("a"), GS::UniString("b"), false);
    // With no bridge set, the drain drops the queued entry and still reports kNoError.
    SetActiveBridge(nullptr);
    EXPECT_EQ(DrainDeliveries(nullptr, nullptr, true), AddOn::kNoError);
    EXPECT_TRUE(TakePendingDeliveries(nullptr).empty());
}

} // namespace
