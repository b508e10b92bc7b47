#pragma once
// Replacing a file by a new one written beside it and renamed over it: what WriteWholeFile and
// ReplaceFileContents share. Only the POSIX backend uses this.

#include <string>
#include <string_view>

namespace MivoOs {

// Writes every byte to fd, going on after interrupted and short writes; false with errno set.
bool WriteAll(int fd, std::string_view bytes);

// The permissions of the file that takes the name.
enum class NewFileMode {
    // 0600 exactly, whatever the umask; when they cannot be set nothing is written.
    UserOnly,
    // Those of the regular file being replaced, where the file system lets them be set; for a new
    // name 0666 less the umask, as for any file the user saves.
    LikeTheOldFile,
};

enum class ReplaceStep { None, Create, Write, Rename };

struct ReplaceOutcome {
    ReplaceStep failed = ReplaceStep::None; // the step that failed; None when the file was replaced
    int error = 0;                          // errno of that step
};

// Writes `bytes` into a new file in the folder of `path`, created by this call alone (never an
// existing file, nor through a link planted at its name), flushes it to disk first when
// `syncToDisk`, and renames it over `path`: a link or another file there is replaced, never written
// through, and no reader sees part of the bytes. On failure the new file is removed again and
// `path` is as it was.
ReplaceOutcome ReplaceThroughTemporary(const std::string& path, std::string_view bytes, NewFileMode mode,
                                       bool syncToDisk);

} // namespace MivoOs
