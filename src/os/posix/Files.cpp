#include "os/Files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace MivoOs {

namespace {
std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}
} // namespace

std::string UserDataBase() {
    std::string base = EnvOrEmpty("LOCALAPPDATA");
    if (!base.empty()) return base;
    base = EnvOrEmpty("XDG_DATA_HOME");
    if (!base.empty()) return base;
    const std::string home = EnvOrEmpty("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string TempFolder() {
    std::string dir = EnvOrEmpty("TMPDIR");
    if (dir.empty()) dir = "/tmp";
    if (dir.back() != kPathSeparator) dir += kPathSeparator;
    return dir;
}

bool CreateFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0;
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

std::string FileUrlFromPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + path.size());
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace MivoOs
