#include "os/Files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/posix/ReplaceThroughTemporary.hpp"

namespace MivoOs {

namespace {
std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// An absolute folder named by the environment, without trailing separators; empty when it is not
// set or is relative (a relative temporary folder would move with the host's current directory).
std::string AbsoluteFolderFromEnv(const char* name) {
    std::string folder = EnvOrEmpty(name);
    if (folder.empty() || folder.front() != '/') return std::string();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Only this user can reach into it: a real folder (not a link), the user's own, closed to others.
bool IsPrivateFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Nobody else can rename, remove or replace the folder's entries: it belongs to the user or to root
// and others cannot write to it, or it is sticky (as /tmp is), where only an entry's owner can.
// Without this, a private folder checked now could be swapped for a link before it is used.
bool OthersCannotTouchEntries(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.empty() ? "/" : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const bool trustedOwner = info.st_uid == ::geteuid() || info.st_uid == 0;
    return trustedOwner && ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// Creates the folder 0700 when it is missing; true when it then is private to the user. An existing
// folder that is a link, someone else's or open to others is refused, never repaired: what others
// could have put into it cannot be trusted.
bool EnsurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken the owner's own rights; the folder is new and ours, so set them.
        if (::chmod(path.c_str(), 0700) != 0) return false;
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && IsPrivateFolder(info);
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
    // The shared /tmp is never written directly: another user could have planted a folder or a link
    // there, and a page loaded from it would get the add-on's page object.
    std::string parent = AbsoluteFolderFromEnv("XDG_RUNTIME_DIR");
    std::string folder;
    if (!parent.empty()) {
        folder = parent + "/mivo";
    } else {
        parent = AbsoluteFolderFromEnv("TMPDIR");
        if (parent.empty()) parent = "/tmp";
        folder = parent + "/mivo-" + std::to_string(::geteuid());
    }
    if (!OthersCannotTouchEntries(parent) || !EnsurePrivateFolder(folder)) return std::string();
    return folder + kPathSeparator;
}

std::string TempSubFolder(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::string();
    const std::string temp = TempFolder();
    if (temp.empty()) return std::string();
    const std::string folder = temp + std::string(name);
    return EnsurePrivateFolder(folder) ? folder + kPathSeparator : std::string();
}

bool CreateFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0;
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    const std::size_t slash = path.rfind(kPathSeparator);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    return ReplaceThroughTemporary(path, bytes, NewFileMode::UserOnly, false).failed == ReplaceStep::None;
}

std::FILE* OpenPrivateFile(const std::string& path, const char* mode) {
    if (mode == nullptr || (mode[0] != 'a' && mode[0] != 'w')) return nullptr;
    // Non-blocking only for the open itself: a planted FIFO then fails at once instead of hanging.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (mode[0] == 'a') flags |= O_APPEND;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    if (ok && (info.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0; // made by an older build
    if (ok && mode[0] == 'w') ok = ::ftruncate(fd, 0) == 0;            // only once it is a plain file
    ok = ok && ::fcntl(fd, F_SETFL, flags & O_APPEND) == 0;            // blocking writes again
    std::FILE* file = ok ? ::fdopen(fd, mode) : nullptr;
    if (file == nullptr) ::close(fd);
    return file;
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
