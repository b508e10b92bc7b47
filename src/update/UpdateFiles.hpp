#pragma once
// The update check's two small files in the data folder: the time of the last successful check and
// the version the user chose to skip.

#include <string>

constexpr const char* kLastCheckFileName = "lastupdatecheck.txt";
constexpr const char* kSkippedVersionFileName = "skipped_version.txt";

// The file's path in the data folder, or empty when there is no data folder (nothing is then read or
// written). Creates no folder.
std::string UpdateFilePath(const char* fileName);

// At most the first 255 bytes of the file, up to the first NUL byte; empty for an empty path or a
// file that does not open.
std::string ReadSmallFile(const std::string& path);

// Replaces the file's content with the bytes (the file is the user's only, a link there is replaced,
// not followed); nothing happens for an empty path or a file that cannot be written.
void WriteSmallFile(const std::string& path, const std::string& bytes);

// The text without the line feeds, carriage returns, blanks and tabs at its end.
std::string WithoutTrailingSpace(std::string text);
