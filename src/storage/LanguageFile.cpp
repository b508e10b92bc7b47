/*
 * Reads and writes the user's language code in a small text file in the data folder. Only the four
 * known codes are accepted, and anything else falls back to "en".
 */
#include "storage/LanguageFile.hpp"

#include <cstdio>

#include "storage/DataFolder.hpp"

namespace {
const char* const kLanguageCodes[] = {"en", "pl", "es", "it"};
// Only the first 7 bytes are read, which leaves room for a three-byte BOM, a two-letter code and a
// CR LF.
constexpr std::size_t kLanguageReadLimit = 7;
} // namespace

bool IsLanguageCode(const GS::UniString& code) {
    for (const char* known : kLanguageCodes)
        if (code == known) return true;
    return false;
}

std::string LanguageFilePath() {
    const std::string folder = DataFolder();
    return folder.empty() ? std::string() : PathInFolder(folder, "lang.txt");
}

GS::UniString ReadLanguage() {
    const GS::UniString fallback("en");
    const std::string path = LanguageFilePath();
    if (path.empty()) return fallback;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return fallback;
    char bytes[kLanguageReadLimit];
    const std::size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);

    // Only lower-case letters count; everything else (line ends, blanks, capitals, a BOM) is dropped.
    std::string letters;
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] >= 'a' && bytes[i] <= 'z') letters += bytes[i];
    GS::UniString code(std::move(letters));
    return IsLanguageCode(code) ? code : fallback;
}

void WriteLanguage(const GS::UniString& language) {
    const std::string path = LanguageFilePath();
    if (path.empty()) return;
    const GS::UniString::CStr text = language.ToCStr();
    // Skips an empty code, so the file is never truncated to nothing.
    if (text.GetLength() == 0) return;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(text.Get(), 1, text.GetLength(), file);
    std::fclose(file);
}
