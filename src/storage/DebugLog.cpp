#include "storage/DebugLog.hpp"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "os/Files.hpp"
#include "storage/DataFolder.hpp"

namespace {
std::mutex LogMutex;
} // namespace

std::string DebugLogPath() {
    return PathInFolder(DataFolderOrCurrent(), "debug.log");
}

void DebugLog(const GS::UniString& message) {
    std::lock_guard<std::mutex> lock(LogMutex);
    EnsureDataFolder();
    const std::string path = DebugLogPath();
    // The log names the service's requests: it is the user's alone, whatever the folder's mode.
    std::FILE* file = MivoOs::OpenPrivateFile(path, "ab");
    if (file == nullptr) return;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    if (size > kDebugLogLimit) {
        // No rotation: the old content is given up so the log stays small.
        std::fclose(file);
        file = MivoOs::OpenPrivateFile(path, "wb");
        if (file == nullptr) return;
    }
    const GS::UniString::CStr text = message.ToCStr();
    std::fprintf(file, "[%" PRId64 "] ", MivoOs::NowSeconds());
    std::fputs(text.Get(), file); // as "%s" prints it: up to the first NUL
    std::fputc('\n', file);
    std::fclose(file);
}
