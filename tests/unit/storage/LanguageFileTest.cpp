/*
 * Tests for the stored interface language. ReadLanguage reads lang.txt in the data folder and
 * falls back to "en", and WriteLanguage replaces the file's content. DataFolder takes its base
 * from LOCALAPPDATA, then XDG_DATA_HOME, then HOME. LanguageFolder gives each case its own
 * environment and an existing folder, because writing does not create the folder.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "storage/DataFolder.hpp"
#include "storage/LanguageFile.hpp"

using MivoTest::EnvGuard;
using MivoTest::TempFolder;

namespace {

// A data folder of its own under a fresh LOCALAPPDATA.
struct LanguageFolder {
    TempFolder base;
    EnvGuard env{"LOCALAPPDATA", base.Path()};
    // Members are built first, so EnsureDataFolder runs under the new LOCALAPPDATA and creates the
    // folder inside the temporary base.
    LanguageFolder() { EnsureDataFolder(); }
    std::string File() const { return base / "Mivo/ArchiCAD/lang.txt"; }
};

} // namespace

TEST(LanguageFile, ReadsOnlyLowerCaseLettersOfTheFirstSevenBytes) {
    struct Case {
        const char* name;
        std::string content;
        const char* expected;
    };
    // Only the first seven bytes are read and only a-z kept, and the result must be a known code
    // or it becomes "en", as "de" does. For "italiano" the seven bytes give "italian", and for six
    // blanks then "pl" only "p" is read.
    const Case cases[] = {
        {"letters then CR LF", "pl\r\n", "pl"},
        {"upper case is dropped, not converted", "PL", "en"},
        {"a blank between the letters", "p l", "pl"},
        {"eight-letter word: only seven bytes read", "italiano", "en"},
        {"each code", "es", "es"},
        {"italian", "it", "it"},
        {"english", "en", "en"},
        {"byte-order mark dropped", "\xEF\xBB\xBFpl", "pl"},
        {"digits dropped", "1i2t", "it"},
        {"unknown code", "de", "en"},
        {"empty", "", "en"},
        {"code past the seventh byte", "      pl", "en"},
    };
    for (const Case& c : cases) {
        // A fresh folder and environment per case, so no file from an earlier case is read.
        LanguageFolder folder;
        MivoTest::WriteFile(folder.File(), c.content);
        EXPECT_EQ(ReadLanguage(), c.expected) << c.name;
    }
}

TEST(LanguageFile, MissingFileReadsAsEnglish) {
    LanguageFolder folder;
    EXPECT_EQ(ReadLanguage(), "en");
}

TEST(LanguageFile, WriteStoresTheCodeAloneAndTruncates) {
    LanguageFolder folder;
    MivoTest::WriteFile(folder.File(), "something longer");
    // The longer old content must be truncated, leaving exactly the two bytes.
    WriteLanguage("it");
    EXPECT_EQ(MivoTest::ReadFile(folder.File()), "it");
    EXPECT_EQ(ReadLanguage(), "it");
}

TEST(LanguageFile, WriteDoesNotCreateTheDataFolder) {
    TempFolder base;
    EnvGuard env("LOCALAPPDATA", base.Path());
    // No EnsureDataFolder here: the folder is absent and the write is dropped instead of creating
    // it.
    WriteLanguage("pl");
    EXPECT_FALSE(MivoTest::FileExists(base / "Mivo/ArchiCAD/lang.txt"));
    EXPECT_EQ(ReadLanguage(), "en");
}

TEST(LanguageFile, WithoutAnyBaseTheLanguageIsNeitherReadNorStored) {
    TempFolder cwdFolder;
    EnvGuard a("LOCALAPPDATA", std::nullopt), b("XDG_DATA_HOME", std::nullopt), c("HOME", std::nullopt);
    // With no base variable both paths are empty, so nothing is written and reading falls back to
    // "en".
    EXPECT_EQ(LanguageFilePath(), "");
    EXPECT_EQ(DataFolder(), "");
    WriteLanguage("pl");
    EXPECT_EQ(ReadLanguage(), "en");
}

TEST(DataFolder, BaseComesFromLocalAppDataThenXdgThenHome) {
    EnvGuard a("LOCALAPPDATA", std::string("/l")), b("XDG_DATA_HOME", std::string("/x")),
        c("HOME", std::string("/h"));
    EXPECT_EQ(DataFolder(), "/l/Mivo/ArchiCAD");
    {
        EnvGuard noLocal("LOCALAPPDATA", std::nullopt);
        EXPECT_EQ(DataFolder(), "/x/Mivo/ArchiCAD");
        // Guards stack: each unsets one more variable, and all are restored when the block ends.
        EnvGuard noXdg("XDG_DATA_HOME", std::nullopt);
        // Only the HOME base gets .local/share inserted; the other two bases are used directly.
        EXPECT_EQ(DataFolder(), "/h/.local/share/Mivo/ArchiCAD");
        EnvGuard noHome("HOME", std::nullopt);
        EXPECT_EQ(DataFolder(), "");
        EXPECT_EQ(DataFolderOrCurrent(), "./Mivo/ArchiCAD");
    }
}
