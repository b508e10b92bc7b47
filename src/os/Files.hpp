#pragma once
// File-system and environment facts the add-on needs, in this platform's terms.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace MivoOs {

// The per-user base folder under which the add-on keeps its own folder, or empty when the
// environment names none (Windows: LOCALAPPDATA; elsewhere LOCALAPPDATA, else XDG_DATA_HOME, else
// $HOME/.local/share).
std::string UserDataBase();

// The add-on's temporary folder, private to the current user, ending in the path separator; empty
// when no such folder can be had (the caller then behaves as for an unwritable folder). Created on
// first use. Every temporary file of the add-on goes under it, never straight into a shared folder.
// Windows: the user's own temporary folder as GetTempPathA gives it.
std::string TempFolder();

// TempFolder() + name + separator, created when missing and used only when it is a folder private to
// the user (as TempFolder itself is); empty when it cannot be had. For the add-on's own sub-folders
// such as "mivo_panel" or "mivo_preview".
std::string TempSubFolder(std::string_view name);

// The separator between folder and file names.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Creates one folder, closed to other users; false when it could not be created (an existing
// folder included).
bool CreateFolder(const std::string& path);

// Removes one file; false when there was nothing to remove or it could not be removed.
bool RemoveFile(const std::string& path);

// Makes the file at path hold exactly these bytes, readable and writable by the current user only.
// A link at path is never followed (it is replaced, its target stays untouched), and no reader ever
// sees a half-written file: the bytes land under a temporary name in the same folder and take the
// file's name only once all are written. False on any failure; the file is then as it was before.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Opens a file for writing with the C runtime's mode "ab" (append) or "wb" (truncate) and answers
// the open stream, or nullptr. A new file is readable and writable by the current user only, an
// existing one of the user's is narrowed to that; a link at path is not followed, and anything but a
// regular file is refused. For files written piece by piece, such as a log.
std::FILE* OpenPrivateFile(const std::string& path, const char* mode);

// Turns an absolute local path into a file URL (Windows: "file:///" + the path with every "\" turned
// into "/"; elsewhere percent-encoding what a URL cannot carry).
std::string FileUrlFromPath(const std::string& path);

// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t NowSeconds();

} // namespace MivoOs
