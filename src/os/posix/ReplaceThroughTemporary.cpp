#include "os/posix/ReplaceThroughTemporary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace MivoOs {

namespace {

// A new file in `folder` (empty, or ending in the separator) under a name nobody else chose: created
// exclusively, so never an existing file or a link. -1 with errno when none could be made.
int CreateTemporaryIn(const std::string& folder, mode_t mode, std::string& tempPath) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(10, 'x');
        for (char& c : suffix)
            c = kChars[random() % (sizeof kChars - 1)];
        tempPath = folder + ".mivo-save-" + suffix + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool WriteAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd, data, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        data += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return true;
}

ReplaceOutcome ReplaceThroughTemporary(const std::string& path, std::string_view bytes, NewFileMode mode,
                                       bool syncToDisk) {
    // Beside the target, so that the rename stays within one file system.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const bool userOnly = mode == NewFileMode::UserOnly;

    std::string tempPath;
    const int fd = CreateTemporaryIn(folder, userOnly ? 0600 : 0666, tempPath);
    if (fd < 0) return {ReplaceStep::Create, errno};

    bool written = true;
    if (userOnly) {
        // The umask may have taken the owner's own rights.
        written = ::fchmod(fd, 0600) == 0;
    } else {
        // Not every file system keeps permissions (a memory stick's may not): a failure is no reason
        // to keep the user's file from being saved.
        struct stat old {};
        if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    }
    // On disk before it takes the old file's place when asked, so a crash cannot leave an empty file.
    written = written && WriteAll(fd, bytes) && (!syncToDisk || ::fsync(fd) == 0);
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = !written ? writeError : errno;
        ::unlink(tempPath.c_str());
        return {ReplaceStep::Write, error};
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return {ReplaceStep::Rename, error};
    }
    return {};
}

} // namespace MivoOs
