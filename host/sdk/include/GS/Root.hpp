#pragma once
// The host's root services: memory fill, heap and debug output.

#include <cstddef>
#include <string>

// Fills size bytes at dest with value.
void BNFillMemory(void* dest, std::size_t size, unsigned char value);

// Host debug output, printf-style. Goes to the standard error stream, each line starting with
// "[host-debug] ", and is kept so that it can be read back (GS::TakeDebugOutput).
void DBPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

namespace GS {

// Everything printed with DBPrintf since the last call (without the line prefixes); clears it.
std::string TakeDebugOutput();

// The host's heap.
class MemoryManager {
public:
    // nullptr when the memory is not available.
    static void* Allocate(std::size_t size) noexcept;
    static void Free(void* block) noexcept;
};

} // namespace GS
