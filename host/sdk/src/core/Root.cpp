/*
 * Debug printing for add-ons, plus raw memory helpers. DBPrintf formats its arguments, echoes the
 * text to stderr with a prefix at the start of each line, and keeps a copy that TakeDebugOutput
 * hands over and empties. Both functions go through one process-wide DebugOutput under its mutex.
 * MemoryManager is a thin layer over malloc and free.
 */
#include "GS/Root.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Shared by DBPrintf and TakeDebugOutput; every field is touched only while the mutex is held.
struct DebugOutput {
    std::mutex mutex;
    std::string kept;
    // Carried across calls, so a line that is built up over several DBPrintf calls gets only one
    // prefix.
    bool atLineStart = true;
};

// Never destroyed: add-ons may print while the process shuts down.
DebugOutput& TheDebugOutput() {
    static DebugOutput* output = new DebugOutput;
    return *output;
}

// Writes one line piece per pass. For "a\nb" the output is "[host-debug] a\n[host-debug] b", and
// atLineStart is left false so the next text continues that line.
void WriteToStderr(DebugOutput& output, const char* text, std::size_t length) {
    static const char kPrefix[] = "[host-debug] ";
    std::size_t start = 0;
    while (start < length) {
        if (output.atLineStart) std::fwrite(kPrefix, 1, sizeof kPrefix - 1, stderr);
        const void* newline = std::memchr(text + start, '\n', length - start);
        const std::size_t end = newline != nullptr ? static_cast<const char*>(newline) - text + 1 : length;
        std::fwrite(text + start, 1, end - start, stderr);
        output.atLineStart = newline != nullptr;
        start = end;
    }
    std::fflush(stderr);
}

} // namespace

void BNFillMemory(void* dest, std::size_t size, unsigned char value) {
    // A null destination or a zero size does nothing.
    if (dest != nullptr && size != 0) std::memset(dest, value, size);
}

void DBPrintf(const char* format, ...) {
    if (format == nullptr) return;
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    // The first pass only measures. The copied list feeds the second pass, because args cannot be
    // reused once vsnprintf has consumed it.
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A format error or an empty result prints and keeps nothing.
    if (needed <= 0) {
        va_end(again);
        return;
    }
    std::string text(static_cast<std::size_t>(needed), '\0');
    // The size passed includes room for the terminator that vsnprintf writes just past the needed
    // characters.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);

    DebugOutput& output = TheDebugOutput();
    std::lock_guard<std::mutex> lock(output.mutex);
    WriteToStderr(output, text.data(), text.size());
    output.kept += text;
}

namespace GS {

std::string TakeDebugOutput() {
    DebugOutput& output = TheDebugOutput();
    std::lock_guard<std::mutex> lock(output.mutex);
    std::string taken = std::move(output.kept);
    // Clearing the moved-from string leaves the kept text certainly empty for the next call.
    output.kept.clear();
    return taken;
}

void* MemoryManager::Allocate(std::size_t size) noexcept {
    // A zero-byte request is served as one byte, so callers get a real block to free.
    return std::malloc(size != 0 ? size : 1);
}

void MemoryManager::Free(void* block) noexcept {
    std::free(block);
}

} // namespace GS
