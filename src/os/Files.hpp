#pragma once
// File-system and environment facts the add-on needs, in this platform's terms.

#include <cstdint>
#include <string>

namespace MivoOs {

// The per-user base folder under which the add-on keeps its own folder, or empty when the
// environment names none (LOCALAPPDATA, else XDG_DATA_HOME, else $HOME/.local/share).
std::string UserDataBase();

// The system's temporary folder, always ending in the path separator.
std::string TempFolder();

// The separator between folder and file names.
constexpr char kPathSeparator = '/';

// Creates one folder; false when it could not be created (an existing folder included).
bool CreateFolder(const std::string& path);

// Removes one file; false when there was nothing to remove or it could not be removed.
bool RemoveFile(const std::string& path);

// Turns an absolute local path into a file URL, percent-encoding what a URL cannot carry.
std::string FileUrlFromPath(const std::string& path);

// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t NowSeconds();

} // namespace MivoOs
