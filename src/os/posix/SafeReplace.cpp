#include "os/SafeReplace.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/posix/ReplaceThroughTemporary.hpp"

namespace MivoOs {

namespace {

bool Fail(std::string* why, const std::string& what, int error) {
    if (why != nullptr) *why = what + ": " + std::strerror(error);
    return false;
}

} // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* why) {
    if (path.empty() || path.back() == '/') return Fail(why, "not a file name: " + path, EINVAL);

    // A file the user may not write stays as it is, as it would when opened for writing.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return Fail(why, "cannot write " + path, errno);

    // The user's own file: it keeps its permissions, and it is on disk before the old one goes.
    const ReplaceOutcome outcome = ReplaceThroughTemporary(path, bytes, NewFileMode::LikeTheOldFile, true);
    switch (outcome.failed) {
    case ReplaceStep::None:
        return true;
    case ReplaceStep::Create: {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        return Fail(why, "cannot create a file in " + folder, outcome.error);
    }
    case ReplaceStep::Write:
        return Fail(why, "cannot write " + path, outcome.error);
    case ReplaceStep::Rename:
        break;
    }
    return Fail(why, "cannot replace " + path, outcome.error);
}

} // namespace MivoOs
