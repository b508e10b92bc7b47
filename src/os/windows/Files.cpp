#include "os/Files.hpp"

#include <windows.h>

#include <cstdlib>
#include <ctime>

namespace MivoOs {

std::string UserDataBase() {
    // The narrow value, as the C runtime's getenv gives it.
    const char* value = std::getenv("LOCALAPPDATA");
    return value != nullptr ? std::string(value) : std::string();
}

std::string TempFolder() {
    // The system's answer ends in "\"; a failure leaves the buffer empty and the prefix with it.
    char buffer[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, buffer);
    return buffer;
}

bool CreateFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0;
}

std::string FileUrlFromPath(const std::string& path) {
    std::string url = "file:///";
    url.reserve(url.size() + path.size());
    for (char c : path)
        url += c == '\\' ? '/' : c;
    return url;
}

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(_time64(nullptr));
}

} // namespace MivoOs
