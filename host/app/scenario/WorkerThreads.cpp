/*
 * Counts the live threads started by one watched module by replacing pthread_create for the whole
 * program. Each creation walks its call stack past libc, libstdc++ and this program to the first
 * other module. If that module is the watched one, the thread's routine is wrapped so a live
 * counter rises before the real creation and falls when the routine ends. WatchModuleThreads must
 * be given an address inside the module before its threads are counted, and CountWorkerThreads
 * reads the counter.
 */
#include "scenario/WorkerThreads.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <exception>

namespace MivoScenario {

namespace {

std::atomic<const void*> watchedBase{nullptr};
std::atomic<long> liveWorkers{0};

const void* ModuleBase(const void* address) {
    Dl_info info;
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// The runtimes a creation passes through on its way to pthread_create, and this program itself.
bool IsRuntime(const void* base) {
    static const void* const libc = ModuleBase(reinterpret_cast<const void*>(&::write));
    static const void* const libstdcxx = ModuleBase(reinterpret_cast<const void*>(&std::terminate));
    static const void* const self = ModuleBase(reinterpret_cast<const void*>(&IsRuntime));
    return base == libc || base == libstdcxx || base == self;
}

// The first frame outside the runtimes decides, so a thread created by another library that the
// module called is not counted.
bool CreatedByWatchedModule() {
    const void* watched = watchedBase.load();
    if (watched == nullptr) return false;
    void* frames[24];
    const int count = ::backtrace(frames, 24);
    for (int i = 0; i < count; ++i) {
        const void* base = ModuleBase(frames[i]);
        if (base == nullptr || IsRuntime(base)) continue;
        return base == watched;
    }
    return false;
}

struct Start {
    void* (*routine)(void*);
    void* argument;
};

struct LiveGuard {
    ~LiveGuard() { --liveWorkers; } // also when the thread ends with pthread_exit
};

void* CountedStart(void* data) {
    // The Start is copied and freed before the routine runs, so it is released however the routine
    // ends.
    const Start start = *static_cast<Start*>(data);
    delete static_cast<Start*>(data);
    LiveGuard guard;
    return start.routine(start.argument);
}

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn RealCreate() {
    // RTLD_NEXT finds the next definition after this one, so the real creation is reached without
    // re-entering this function.
    static const CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

} // namespace

void WatchModuleThreads(const void* anyAddressInModule) {
    watchedBase = ModuleBase(anyAddressInModule);
}

std::size_t CountWorkerThreads() {
    const long n = liveWorkers.load();
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

} // namespace MivoScenario

extern "C" __attribute__((visibility("default"))) int
pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* argument) {
    using namespace MivoScenario;
    if (!CreatedByWatchedModule()) return RealCreate()(thread, attr, routine, argument);
    auto* start = new Start{routine, argument};
    // Counted before the real creation so that a thread ending at once cannot drive the counter
    // below zero; a failed creation undoes the count and frees the Start.
    ++liveWorkers;
    const int result = RealCreate()(thread, attr, CountedStart, start);
    if (result != 0) {
        --liveWorkers;
        delete start;
    }
    return result;
}
