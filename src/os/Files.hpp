#pragma once
// File-system and environment facts the add-on needs, in this platform's terms.

#include <cstdint>
#include <string>

namespace MivoOs {

// The per-user base folder under which the add-on keeps its own folder, or empty when the
// environment names none (Windows: LOCALAPPDATA; elsewhere LOCALAPPDATA, else XDG_DATA_HOME, else
// $HOME/.local/share).
std::string UserDataBase();

// The system's temporary folder, ending in the path separator (Windows: as GetTempPathA gives it,
// empty when that fails).
std::string TempFolder();

// The separator between folder and file names.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Creates one folder; false when it could not be created (an existing folder included).
bool CreateFolder(const std::string& path);

// Removes one file; false when there was nothing to remove or it could not be removed.
bool RemoveFile(const std::string& path);

// Turns an absolute local path into a file URL (Windows: "file:///" + the path with every "\" turned
// into "/"; elsewhere percent-encoding what a URL cannot carry).
std::string FileUrlFromPath(const std::string& path);

// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t NowSeconds();

} // namespace MivoOs
