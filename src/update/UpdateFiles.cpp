/*
 * Locates, reads and writes the update check's small files in the data folder, and trims the text
 * read back.
 */
#include "update/UpdateFiles.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "os/Files.hpp"
#include "storage/DataFolder.hpp"

namespace {
constexpr std::size_t kSmallFileLimit = 255;
}

std::string UpdateFilePath(const char* fileName) {
    const std::string folder = DataFolder();
    return folder.empty() ? std::string() : PathInFolder(folder, fileName);
}

std::string ReadSmallFile(const std::string& path) {
    if (path.empty()) return std::string();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string();
    char bytes[kSmallFileLimit];
    const std::size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    const void* nul = std::memchr(bytes, '\0', count);
    // Example: the bytes "1.4\0xy" give "1.4"; with no NUL, every byte read is kept.
    return std::string(bytes, nul != nullptr ? static_cast<const char*>(nul) - bytes : count);
}

void WriteSmallFile(const std::string& path, const std::string& bytes) {
    if (path.empty()) return;
    // Whole or not at all: a check that ends half-way never leaves a stamp or version cut short.
    MivoOs::WriteWholeFile(path, bytes);
}

std::string WithoutTrailingSpace(std::string text) {
    // Example: "1.4\r\n" becomes "1.4", which is the form in which the skipped version is compared
    // with an offer.
    while (!text.empty() && std::string_view("\r\n \t").find(text.back()) != std::string_view::npos)
        text.pop_back();
    return text;
}
