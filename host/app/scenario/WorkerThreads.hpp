#pragma once
// The add-on's background work as the host can see it: threads that carry the program's own name.
// Threads inherit the name of the thread that starts them, so the add-on's detached workers (and the
// threads they start) carry the main thread's name, while the engine's and the host's helpers are
// named otherwise.

#include <cstddef>

namespace MivoScenario {

// Remembers the main thread's name; call on the main thread before any worker starts.
void NoteMainThreadName();
// Threads other than the main thread that carry its name.
std::size_t CountWorkerThreads();

} // namespace MivoScenario
