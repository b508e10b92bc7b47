/*
 * Holds one process-wide string behind a mutex. Take swaps it out, Keep swaps in only a larger one
 * within bounds, and Release frees it. Each function swaps under the lock and lets any freeing
 * happen after the lock is released.
 */
#include "net/ReplyBuffer.hpp"

#include <mutex>
#include <utility>

namespace {

struct KeptBuffer {
    std::mutex mutex;
    std::string buffer;
};

KeptBuffer& Kept() {
    // A function-local static is constructed on first use, and that construction is thread-safe.
    static KeptBuffer kept;
    return kept;
}

} // namespace

std::string TakeReplyBuffer() {
    std::string taken;
    {
        std::lock_guard<std::mutex> lock(Kept().mutex);
        taken.swap(Kept().buffer);
    }
    // clear keeps the capacity and runs after the lock is released.
    taken.clear();
    return taken;
}

void KeepReplyBuffer(std::string&& buffer) {
    const std::size_t capacity = buffer.capacity();
    if (capacity < kKeptReplyMinimum || capacity > kKeptReplyMaximum) return;
    std::string released;
    {
        std::lock_guard<std::mutex> lock(Kept().mutex);
        // With 8 MiB kept, an offered 4 MiB buffer is refused and freed when the caller's string
        // is destroyed.
        if (capacity <= Kept().buffer.capacity()) return;
        released.swap(Kept().buffer);
        Kept().buffer.swap(buffer);
    }
    // The smaller buffer is freed outside the lock (released, and buffer when it was not taken).
}

void ReleaseReplyBuffer() {
    // Declared before the lock, so it is destroyed after the lock and the buffer is freed outside
    // it.
    std::string released;
    std::lock_guard<std::mutex> lock(Kept().mutex);
    released.swap(Kept().buffer);
}
