#include "os/SafeReplace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace MivoOs {

namespace {

bool Fail(std::string* why, const std::string& what, int error) {
    if (why != nullptr) *why = what + ": " + std::strerror(error);
    return false;
}

// A new file beside the target, created by us alone (never an existing file or a link planted
// there). Created with 0666 so that the user's umask decides, as for any file they save.
int CreateTemporaryBeside(const std::string& folder, std::string& tempPath) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(10, 'x');
        for (char& c : suffix)
            c = kChars[random() % (sizeof kChars - 1)];
        tempPath = folder + "/.mivo-save-" + suffix + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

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

} // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* why) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (path.empty() || path.back() == '/') return Fail(why, "not a file name: " + path, EINVAL);

    // A file the user may not write stays as it is, as it would when opened for writing.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return Fail(why, "cannot write " + path, errno);

    std::string tempPath;
    const int fd = CreateTemporaryBeside(folder, tempPath);
    if (fd < 0) return Fail(why, "cannot create a file in " + folder, errno);

    // A file being replaced keeps its permissions.
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    // On disk before it takes the old file's place, so a crash cannot leave an empty file behind.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = !written ? writeError : errno;
        ::unlink(tempPath.c_str());
        return Fail(why, "cannot write " + path, error);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return Fail(why, "cannot replace " + path, error);
    }
    return true;
}

} // namespace MivoOs
