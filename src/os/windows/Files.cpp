#include "os/Files.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace MivoOs {

std::string UserDataBase() {
    // The narrow value, as the C runtime's getenv gives it.
    const char* value = std::getenv("LOCALAPPDATA");
    return value != nullptr ? std::string(value) : std::string();
}

std::string TempFolder() {
    // The user's own temporary folder (inside the profile, closed to other users by its ACL). The
    // system's answer ends in "\"; a failure leaves the buffer empty and the prefix with it.
    char buffer[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, buffer);
    return buffer;
}

namespace {

// An existing plain folder or file, not a link (reparse point) that could lead elsewhere.
bool IsPlain(DWORD attributes, bool folder) {
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

} // namespace

std::string TempSubFolder(std::string_view name) {
    const std::string base = TempFolder();
    if (base.empty() || name.empty()) return std::string();
    const std::string folder = base + std::string(name) + kPathSeparator;
    CreateDirectoryA(folder.c_str(), nullptr); // usually exists already
    return IsPlain(GetFileAttributesA(folder.c_str()), true) ? folder : std::string();
}

bool CreateFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    const DWORD existing = GetFileAttributesA(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    // The bytes land under a temporary name beside the file and then take its name, so no reader
    // sees half a file; a link at path is replaced, not followed.
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lu.%lu.tmp", GetCurrentProcessId(), GetCurrentThreadId());
    const std::string temp = path + suffix;
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        DeleteFileA(temp.c_str());
        return false;
    }
    // A reader holding the file open for a moment blocks the replacement; try again briefly.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        Sleep(10);
    }
    DeleteFileA(temp.c_str());
    return false;
}

std::FILE* OpenPrivateFile(const std::string& path, const char* mode) {
    // Files in the user's profile are the user's by the folder's ACL; only a plain file is opened.
    const DWORD existing = GetFileAttributesA(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && !IsPlain(existing, false)) return nullptr;
    return std::fopen(path.c_str(), mode);
}

std::string FileUrlFromPath(const std::string& path) {
    std::string url = "file:///";
    url.reserve(url.size() + path.size());
    for (char c : path)
        url += c == '\\' ? '/' : c;
    return url;
}

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(_time64(nullptr));
}

} // namespace MivoOs
