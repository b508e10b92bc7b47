// What the pages' engine cost on the main thread, for benchmarks.

#include <time.h>

#include <atomic>

#include "dialogs/HostHooks.hpp"

namespace DG::Host {

namespace {

// Running totals, added to by meters on any thread without a lock; Script and Arguments each keep
// a wall time and a CPU time.
struct Totals {
    std::atomic<long long> scriptWall{0}, scriptCpu{0}, argumentsWall{0}, argumentsCpu{0};
};

Totals& TheTotals() {
    static Totals totals;
    return totals;
}

// Measures CPU time for the calling thread alone, not for the whole process.
std::chrono::nanoseconds ThreadCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace

// Both clocks are read at construction. The meter must be destroyed on the thread that made it,
// because the CPU clock counts for one thread only.
CostMeter::CostMeter(Kind k) : kind(k), wallStart(std::chrono::steady_clock::now()), cpuStart(ThreadCpu()) {}

CostMeter::~CostMeter() {
    const long long wall = (std::chrono::steady_clock::now() - wallStart).count();
    const long long cpu = (ThreadCpu() - cpuStart).count();
    Totals& totals = TheTotals();
    if (kind == Kind::Script) {
        totals.scriptWall += wall;
        totals.scriptCpu += cpu;
    } else {
        totals.argumentsWall += wall;
        totals.argumentsCpu += cpu;
    }
}

// Each total is loaded on its own, so the four values may come from slightly different moments.
EngineCosts GetEngineCosts() {
    const Totals& totals = TheTotals();
    EngineCosts costs;
    costs.scriptWall = std::chrono::nanoseconds(totals.scriptWall.load());
    costs.scriptCpu = std::chrono::nanoseconds(totals.scriptCpu.load());
    costs.argumentsWall = std::chrono::nanoseconds(totals.argumentsWall.load());
    costs.argumentsCpu = std::chrono::nanoseconds(totals.argumentsCpu.load());
    return costs;
}

} // namespace DG::Host
