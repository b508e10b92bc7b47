/*
 * Test helpers over the Win32 and C runtime APIs. TempDir creates a uniquely named folder and
 * deletes its tree on destruction. SetEnv and ScopedEnv change environment variables through
 * _putenv, and the file functions read and write whole files in binary mode.
 */
#include "WindowsTestSupport.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace MivoWinTest {

TempDir::TempDir() {
    char base[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, base);
    // The process id, a process-wide counter and the attempt number make up the name; after 1000
    // failed CreateDirectoryA calls path_ stays empty and the destructor removes nothing.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "mivo-test-%lu-%u-%d", GetCurrentProcessId(), ++counter, attempt);
        const std::string candidate = std::string(base) + name;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // Errors go into ignored, so a folder still in use never makes the destructor throw.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

void SetEnv(const std::string& name, const std::string& value) {
    // _putenv updates the C runtime's copy (getenv, shared by every module of the process through
    // msvcrt.dll) and the process's (GetEnvironmentVariable, GetTempPath).
    _putenv((name + "=" + value).c_str());
}

std::string GetEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

// Records whether the variable existed, so the destructor can restore its value or, by passing an
// empty value, remove it again.
ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name.c_str());
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    SetEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
    SetEnv(name_, hadOld_ ? old_ : std::string());
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A missing file and an empty file both yield an empty string.
    if (file == nullptr) return bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Reports failure on a short write and also when fclose fails, since buffered data is only
    // flushed there.
    return std::fclose(file) == 0 && written;
}

std::string PatternBytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    // Each byte is (i*7 + seed) mod 251, so with seed 1 the bytes run 1, 8, 15, and index 36 gives
    // 253 mod 251 = 2.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

} // namespace MivoWinTest
