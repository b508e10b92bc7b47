// The language file as the add-on reads it: whatever "lang.txt" holds, the language is one of the
// four codes, and exactly the one that the file's first 7 bytes spell once everything but the
// letters a-z is dropped ("en" otherwise). A language written with WriteLanguage is stored byte for
// byte as its host string holds it (nothing is written for an empty one) and reads back by the same
// rule.
// The first input byte chooses: even, the rest is put in the file directly; odd, through
// WriteLanguage.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "FuzzSupport.hpp"
#include "storage/LanguageFile.hpp"

namespace {

using MivoFuzz::Shown;

std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot write %s", path.c_str());
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

MIVO_FUZZ_PLAIN std::string PlainLanguage(const std::string& content) {
    std::string letters;
    for (std::size_t i = 0; i < content.size() && i < 7; ++i)
        if (content[i] >= 'a' && content[i] <= 'z') letters += content[i];
    for (const char* code : {"en", "pl", "es", "it"})
        if (letters == code) return letters;
    return "en";
}

std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& base = MivoFuzz::PrivateFolder();
    ::setenv("LOCALAPPDATA", base.c_str(), 1);
    ::mkdir((base + "/Mivo").c_str(), 0700);
    ::mkdir((base + "/Mivo/ArchiCAD").c_str(), 0700);
    g_path = LanguageFilePath();
    FUZZ_CHECK(g_path == base + "/Mivo/ArchiCAD/lang.txt", "the language file is at %s", g_path.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string content(MivoFuzz::AsText(data + 1, size - 1));

    const std::string before = ReadFileBytes(g_path);
    if (data[0] % 2 == 0) {
        WriteFileBytes(g_path, content);
    } else {
        // The language arrives as a host string: what is not UTF-8 in it became U+FFFD.
        const std::string text = MivoFuzz::PlainRepairUtf8(content);
        WriteLanguage(GS::UniString(content));
        FUZZ_CHECK(ReadFileBytes(g_path) == (text.empty() ? before : text),
                   "WriteLanguage(\"%s\") left the file holding \"%s\"", Shown(content).c_str(),
                   Shown(ReadFileBytes(g_path)).c_str());
    }

    const std::string stored = ReadFileBytes(g_path);
    const GS::UniString language = ReadLanguage();
    const std::string expected = PlainLanguage(stored);
    FUZZ_CHECK(language == expected.c_str(), "a file holding \"%s\" reads as \"%s\", expected \"%s\"",
               Shown(stored).c_str(), Shown(language.Utf8()).c_str(), expected.c_str());
    FUZZ_CHECK(IsLanguageCode(language), "\"%s\" is not a language code", Shown(language.Utf8()).c_str());
    const std::string text = content;
    FUZZ_CHECK(IsLanguageCode(GS::UniString(text)) ==
                   (text == "en" || text == "pl" || text == "es" || text == "it"),
               "IsLanguageCode(\"%s\")", Shown(text).c_str());
    return 0;
}
