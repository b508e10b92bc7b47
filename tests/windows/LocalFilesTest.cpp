// The add-on's files on Windows: the data folder under LOCALAPPDATA with back-slashed paths, the
// debug log and language file there, the offline page under the system's temporary folder and its
// file URL, and the token store under the system's data protection (DPAPI).

#include <gtest/gtest.h>

#include <windows.h>

#include <dpapi.h>

#include <cstdlib>
#include <string>

#include "WindowsTestSupport.hpp"
#include "account/TokenStore.hpp"
#include "os/DataProtection.hpp"
#include "os/Files.hpp"
#include "panel/OfflinePage.hpp"
#include "storage/DataFolder.hpp"
#include "storage/DebugLog.hpp"
#include "storage/LanguageFile.hpp"

namespace {

using MivoWinTest::FileExists;
using MivoWinTest::ReadFile;
using MivoWinTest::ScopedEnv;
using MivoWinTest::TempDir;
using MivoWinTest::WriteFile;

// Entropy the token store is expected to seal with; a later test hands these same bytes straight
// to the system call, so a change here must match the store.
const std::string kEntropy = "VOVizavu.Mivo.token.v1";

// Each test has its own LOCALAPPDATA and temporary folder.
class WindowsFiles : public ::testing::Test {
protected:
    // Takes the place of LOCALAPPDATA, so each test's data folder lives under a fresh directory.
    TempDir base;
    // TMP and TEMP both point here because GetTempPathA reads TMP first and then TEMP; setting
    // both keeps TempFolder on this directory either way.
    TempDir temp;
    // Members are built in declaration order, so base and temp exist before their paths are put in
    // the environment.
    ScopedEnv localAppData{"LOCALAPPDATA", base.Path()};
    ScopedEnv tmp{"TMP", temp.Path()};
    ScopedEnv tempVar{"TEMP", temp.Path()};

    // Expected data folder: for a base of C:\x it is C:\x\Mivo\ArchiCAD.
    std::string Folder() const { return base.Path() + "\\Mivo\\ArchiCAD"; }
};

// All four file paths are the data folder plus a fixed name, joined with back slashes.
TEST_F(WindowsFiles, DataFolderIsUnderLocalAppDataWithBackSlashes) {
    EXPECT_EQ(DataFolder(), Folder());
    EXPECT_EQ(LanguageFilePath(), Folder() + "\\lang.txt");
    EXPECT_EQ(DebugLogPath(), Folder() + "\\debug.log");
    EXPECT_EQ(TokenDataPath(), Folder() + "\\token.dat");
    EXPECT_EQ(TokenExpiryPath(), Folder() + "\\token.exp");
}

TEST_F(WindowsFiles, DebugLogCreatesTheFolderChainAndWritesTimeStampedLines) {
    // The exact second of the write is not known, so stamps taken before the first write and after
    // the last read bound it.
    const auto before = static_cast<long long>(_time64(nullptr));
    DebugLog(GS::UniString("panel: offline -> splash"));
    DebugLog(GS::UniString("second"));
    // Reading succeeds only if DebugLog made both missing levels, Mivo and ArchiCAD beneath it,
    // since only the base exists beforehand.
    const std::string log = ReadFile(Folder() + "\\debug.log");
    const auto after = static_cast<long long>(_time64(nullptr));

    // Each line is '[', the seconds, ']', a space and the message; the first ']' ends the first
    // stamp.
    const std::size_t close = log.find(']');
    ASSERT_NE(close, std::string::npos) << log;
    // atoll starts just after the '[' and stops at the ']', so "[123] x" gives 123; the second
    // line is expected with that same stamp.
    const long long stamp = std::atoll(log.c_str() + 1);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // Line feeds only: the file is written in binary mode.
    EXPECT_EQ(log.substr(close), "] panel: offline -> splash\n[" + std::to_string(stamp) + "] second\n");
}

TEST_F(WindowsFiles, LanguageFileIsReadAndWrittenOnlyInAnExistingFolder) {
    // The folder does not exist yet, so this write is dropped and reading falls back to "en".
    WriteLanguage(GS::UniString("pl"));
    EXPECT_FALSE(FileExists(Folder() + "\\lang.txt")) << "the language file does not create the folder";
    EXPECT_EQ(ReadLanguage().Utf8(), "en");

    // DebugLog is called here only because it creates the folder chain.
    DebugLog(GS::UniString("creates the folder"));
    WriteLanguage(GS::UniString("es"));
    EXPECT_EQ(ReadFile(Folder() + "\\lang.txt"), "es");
    EXPECT_EQ(ReadLanguage().Utf8(), "es");

    // A line end after the code is dropped on reading, so "pl\r\n" reads as "pl".
    ASSERT_TRUE(WriteFile(Folder() + "\\lang.txt", "pl\r\n"));
    EXPECT_EQ(ReadLanguage().Utf8(), "pl");
}

TEST_F(WindowsFiles, WithoutLocalAppDataTheLogAndTokenGoUnderTheCurrentFolder) {
    // An empty LOCALAPPDATA for this test, set over the fixture's value.
    ScopedEnv unset("LOCALAPPDATA", "");
    // With no base the data folder and language path are empty. The log and token paths fall back
    // to the relative .\Mivo\ArchiCAD, so they land under the current folder.
    EXPECT_EQ(DataFolder(), "");
    EXPECT_EQ(LanguageFilePath(), "");
    EXPECT_EQ(DebugLogPath(), ".\\Mivo\\ArchiCAD\\debug.log");
    EXPECT_EQ(TokenDataPath(), ".\\Mivo\\ArchiCAD\\token.dat");
    EXPECT_EQ(ReadLanguage().Utf8(), "en");
}

TEST_F(WindowsFiles, OfflinePageGoesToTheSystemTemporaryFolderAndLoadsAsAFileUrl) {
    // One byte more than the size handed to GetTempPathA, and zero-filled.
    char system[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, system);
    EXPECT_EQ(MivoOs::TempFolder(), std::string(system));
    // GetTempPathA ends its result with a back slash, hence the "\\" after the fixture's path.
    EXPECT_EQ(MivoOs::TempFolder(), temp.Path() + "\\");

    // The page goes to mivo_panel under the temporary folder, and the returned path is the file
    // written.
    const std::string path = WriteOfflinePage("es");
    EXPECT_EQ(path, temp.Path() + "\\mivo_panel\\offline.html");
    EXPECT_EQ(ReadFile(path), OfflinePageDocument("es"));
    // Rewritten, not appended to.
    EXPECT_EQ(WriteOfflinePage("en"), path);
    EXPECT_EQ(ReadFile(path), OfflinePageDocument("en"));

    std::string expected = "file:///" + path;
    for (char& c : expected)
        if (c == '\\') c = '/';
    EXPECT_EQ(MivoOs::FileUrlFromPath(path), expected);
    EXPECT_EQ(MivoOs::FileUrlFromPath("C:\\users\\me\\Temp\\mivo_panel\\offline.html"),
              "file:///C:/users/me/Temp/mivo_panel/offline.html");
}

TEST_F(WindowsFiles, FolderAndFileOperations) {
    const std::string folder = base / "made";
    EXPECT_TRUE(MivoOs::CreateFolder(folder));
    EXPECT_FALSE(MivoOs::CreateFolder(folder)) << "an existing folder is not created again";
    ASSERT_TRUE(WriteFile(folder + "\\f.txt", "x"));
    EXPECT_TRUE(MivoOs::RemoveFile(folder + "\\f.txt"));
    // Removing a file that is already gone returns false.
    EXPECT_FALSE(MivoOs::RemoveFile(folder + "\\f.txt"));
    EXPECT_EQ(MivoOs::kPathSeparator, '\\');
}

// ---- data protection and the token store ---------------------------------------------------------

TEST_F(WindowsFiles, DataProtectionRoundTripsOnlyWithTheSameEntropy) {
    // The length 14 is given explicitly so the embedded NUL and the bytes after it stay in the
    // string, and the round trip must keep them all.
    const std::string secret("tok\0en \xC5\xBC\xC3\xB3\xC5\x82w", 14);
    std::string blob;
    ASSERT_TRUE(MivoOs::ProtectData(secret, kEntropy, blob));
    // The first plain bytes must not appear anywhere in the sealed blob.
    EXPECT_EQ(blob.find("tok"), std::string::npos) << "the blob does not hold the plain text";

    std::string plain;
    ASSERT_TRUE(MivoOs::UnprotectData(blob, kEntropy, plain));
    EXPECT_EQ(plain, secret);

    std::string other = "untouched";
    // An entropy differing only in its last character fails, as does an empty one.
    EXPECT_FALSE(MivoOs::UnprotectData(blob, "VOVizavu.Mivo.token.v2", other));
    EXPECT_FALSE(MivoOs::UnprotectData(blob, "", other));
    // A failed unsealing leaves the output string as it was.
    EXPECT_EQ(other, "untouched");
    // Empty on this platform: no key file path is reported, the system holding the key.
    EXPECT_EQ(MivoOs::DataProtectionKeyPath(), "");
}

TEST_F(WindowsFiles, TokenDatIsTheSystemBlobUnderTheCurrentUserWithTheDescription) {
    // 90 is the expiry argument; only the data file is examined here.
    SaveToken(GS::UniString("abc.def"), 90);
    const std::string blob = ReadFile(TokenDataPath());
    ASSERT_FALSE(blob.empty());

    // Opened by the system directly, with the same 22 bytes of entropy and no local-machine scope.
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB entropy{static_cast<DWORD>(kEntropy.size()),
                      reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy.data()))};
    // The entropy is exactly the 22 characters of kEntropy, with no trailing NUL added.
    ASSERT_EQ(kEntropy.size(), 22u);
    DATA_BLOB out{};
    LPWSTR description = nullptr;
    // No prompt structure and no reserved argument, and CRYPTPROTECT_UI_FORBIDDEN so no window can
    // open during the test.
    ASSERT_TRUE(
        CryptUnprotectData(&in, &description, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pbData), out.cbData), "abc.def");
    ASSERT_NE(description, nullptr);
    // The description attached when sealing comes back from the system alongside the data.
    EXPECT_EQ(std::wstring(description), L"Mivo");
    // Both the plain data and the description are allocated by CryptUnprotectData and are released
    // with LocalFree.
    LocalFree(out.pbData);
    LocalFree(description);
}

TEST_F(WindowsFiles, TokenRoundTripAndExpiryFile) {
    const std::string token = "eyJ.\xC4\x85\xC4\x99.token"; // non-ASCII survives both ways
    // before and after bracket the save so the stored expiry can be checked to the second.
    const auto before = static_cast<long long>(_time64(nullptr));
    SaveToken(GS::UniString(token), 90);
    const auto after = static_cast<long long>(_time64(nullptr));

    EXPECT_EQ(LoadToken().Utf8(), token);
    EXPECT_TRUE(IsLoggedIn());
    const std::string expiry = ReadFile(TokenExpiryPath());
    // atoll reads the leading number; matching it against to_string of the value proves no spaces,
    // plus sign or line end follow.
    const long long value = std::atoll(expiry.c_str());
    EXPECT_EQ(expiry, std::to_string(value)) << "plain decimal, nothing else";
    // 7776000 is 90 × 86400, the 90 passed to SaveToken counted in days; saved at second 1000, the
    // file would hold 7777000.
    EXPECT_GE(value, before + 7776000);
    EXPECT_LE(value, after + 7776000);

    // An expiry reached now: no token, files kept.
    ASSERT_TRUE(WriteFile(TokenExpiryPath(), std::to_string(static_cast<long long>(_time64(nullptr)))));
    EXPECT_EQ(LoadToken().Utf8(), "");
    // An expired token reads as empty, yet the data file stays on disk.
    EXPECT_TRUE(FileExists(TokenDataPath()));
    // No expiry applies for 0, negative or unparsable text.
    for (const char* never : {"0", "-5", "abc"}) {
        // Each value replaces the expiry file, and the token then reads again.
        ASSERT_TRUE(WriteFile(TokenExpiryPath(), never));
        EXPECT_EQ(LoadToken().Utf8(), token) << never;
    }

    // ClearToken deletes both files, after which IsLoggedIn reports false.
    ClearToken();
    EXPECT_FALSE(FileExists(TokenDataPath()));
    EXPECT_FALSE(FileExists(TokenExpiryPath()));
    EXPECT_FALSE(IsLoggedIn());
    ClearToken(); // nothing there: no effect
}

TEST_F(WindowsFiles, DamagedOrTruncatedTokenReadsAsNoToken) {
    SaveToken(GS::UniString("a-valid-token"), 90);
    const std::string blob = ReadFile(TokenDataPath());
    // More than 40 bytes, so the half and one-byte cuts below are real truncations and the
    // three-byte case is far shorter than any blob.
    ASSERT_GT(blob.size(), 40u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    // A byte of the sealed part (the end of the blob: cipher text and signature). Wine's DPAPI, unlike
    // Windows, does not authenticate the blob's header (key identifiers, description, salt), so a
    // change there is not a case this test can make fail on these machines.
    std::string flipped = blob;
    // Flips the lowest bit of the byte three quarters in, e.g. index 150 of a 200-byte blob.
    flipped[blob.size() * 3 / 4] = static_cast<char>(flipped[blob.size() * 3 / 4] ^ 0x01);
    std::string lastFlipped = blob;
    // Flips the top bit of the final byte.
    lastFlipped.back() = static_cast<char>(lastFlipped.back() ^ 0x80);
    const Case cases[] = {
        {"one bit changed in the sealed part", flipped},
        {"last byte changed", lastFlipped},
        {"cut short by one byte", blob.substr(0, blob.size() - 1)},
        {"only the first half", blob.substr(0, blob.size() / 2)},
        {"a few bytes", blob.substr(0, 3)},
        {"not a blob at all", "plain text token"},
    };
    // Each case overwrites only the data file; the expiry file from the save stays as written.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(TokenDataPath(), c.bytes));
        EXPECT_EQ(LoadToken().Utf8(), "") << c.what;
        EXPECT_FALSE(IsLoggedIn()) << c.what;
        // Loading a bad blob neither deletes nor rewrites it.
        EXPECT_EQ(ReadFile(TokenDataPath()), c.bytes) << c.what << ": the file is left as it is";
    }

    // Putting the original blob back loads the token again, so the failures above came from the
    // bytes alone.
    ASSERT_TRUE(WriteFile(TokenDataPath(), blob));
    EXPECT_EQ(LoadToken().Utf8(), "a-valid-token");
}

TEST_F(WindowsFiles, EmptyTokenRemovesBothFiles) {
    SaveToken(GS::UniString("t"), 90);
    ASSERT_TRUE(FileExists(TokenDataPath()));
    // An empty token saves nothing and deletes both files that the first save made.
    SaveToken(GS::UniString(), 90);
    EXPECT_FALSE(FileExists(TokenDataPath()));
    EXPECT_FALSE(FileExists(TokenExpiryPath()));
}

} // namespace
