#pragma once
// The add-on's background work as the host can see it: threads the add-on module started that are
// still running. The host program watches thread creation (it provides pthread_create, which every
// library in the process reaches first) and counts the threads whose creator, below the C and C++
// runtimes, is code of the watched module. Threads of the script engine, of the host libraries and
// those the add-on's threads start through other libraries are not counted.

#include <cstddef>

namespace MivoScenario {

// Starts counting threads created by the module that `anyAddressInModule` belongs to.
void WatchModuleThreads(const void* anyAddressInModule);
std::size_t CountWorkerThreads();

} // namespace MivoScenario
