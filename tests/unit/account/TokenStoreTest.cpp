// The token store on real files: expiry rules, what saving writes and removes, unreadable tokens.

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "account/TokenStore.hpp"
#include "os/DataProtection.hpp"
#include "os/Files.hpp"

namespace {

// Token files go under the data folder through LOCALAPPDATA, the sealing key under the config
// folder through XDG_CONFIG_HOME; both folders and both variables are undone when the fixture
// ends.
struct TokenStoreTest : ::testing::Test {
    MivoTest::TempFolder data;
    MivoTest::TempFolder config;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    MivoTest::EnvGuard xdg{"XDG_CONFIG_HOME", config.Path()};

    std::string DatFile() const { return data / "Mivo/ArchiCAD/token.dat"; }
    std::string ExpFile() const { return data / "Mivo/ArchiCAD/token.exp"; }
    std::string KeyFile() const { return config / "Mivo/protection.key"; }
};

// Seconds since the epoch as decimal text, offset by plus; Now(3600) is one hour ahead, Now(-1)
// one second ago.
std::string Now(std::int64_t plus = 0) {
    return std::to_string(MivoOs::NowSeconds() + plus);
}

TEST_F(TokenStoreTest, PathsAreInTheDataFolder) {
    EXPECT_EQ(TokenFolderPath(), data / "Mivo/ArchiCAD");
    EXPECT_EQ(TokenDataPath(), DatFile());
    EXPECT_EQ(TokenExpiryPath(), ExpFile());
}

TEST_F(TokenStoreTest, SavedTokenComesBackUnchanged) {
    EXPECT_FALSE(IsLoggedIn());
    // A plain ASCII token and one with multibyte UTF-8 text and an emoji both survive saving and
    // loading.
    for (const char* token : {"plain-ascii.token_123", "zażółć gęślą jaźń – żółw 🐢 トークン"}) {
        SaveToken(GS::UniString(token), 90);
        EXPECT_EQ(LoadToken().Utf8(), token);
        EXPECT_TRUE(IsLoggedIn());
        // The file holds the sealed form, never the token's bytes.
        EXPECT_EQ(MivoTest::ReadFile(DatFile()).find(token), std::string::npos);
    }
}

// Ninety days is 90 × 86400 = 7776000 seconds; the file must hold only a positive decimal with no
// sign, space or newline, and subtracting 7776000 must give a moment between the readings before
// and after the save.
TEST_F(TokenStoreTest, NinetyDaysAtTimeTWritesTPlus7776000AndNothingElse) {
    const std::int64_t before = MivoOs::NowSeconds();
    SaveToken(GS::UniString("tok"), 90);
    const std::int64_t after = MivoOs::NowSeconds();
    const std::string text = MivoTest::ReadFile(ExpFile());
    ASSERT_TRUE(std::regex_match(text, std::regex("[1-9][0-9]*"))) << "'" << text << "'";
    const std::int64_t savedAt = std::stoll(text) - 7776000;
    EXPECT_GE(savedAt, before);
    EXPECT_LE(savedAt, after);
}

TEST_F(TokenStoreTest, ValidityOfZeroOrLessIsExpiredAtOnce) {
    // A validity of 0 or -1 days still writes both files, but the expiry is not in the future, so
    // loading gives no token.
    for (const std::int32_t days : {0, -1}) {
        SaveToken(GS::UniString("tok"), days);
        EXPECT_TRUE(LoadToken().IsEmpty()) << days;
        EXPECT_TRUE(MivoTest::FileExists(DatFile()));
        EXPECT_TRUE(MivoTest::FileExists(ExpFile()));
    }
}

TEST_F(TokenStoreTest, ExpiryTable) {
    struct Case {
        std::string expiry; // what token.exp holds
        bool present;       // whether token.exp exists at all
        bool tokenBack;
    };
    // Expiry text that is not a positive number means no check and the token comes back; otherwise
    // leading digits count. Trace: Now(-3600) + "\n99" reads as an hour ago, so the token is
    // expired, while "+" + Now(-10) is read with its sign, ten seconds ago.
    const Case cases[] = {
        {"0", true, true},
        {"-5", true, true},
        {"abc", true, true},
        {"", true, true},                        // empty file: no expiry check
        {"", false, true},                       // no file: no expiry check
        {Now(), true, false},                    // the current second counts as expired
        {Now(-1), true, false},                  // past
        {Now(3600), true, true},                 // future
        {Now(3600) + "xyz", true, true},         // leading digits are the expiry
        {Now(-3600) + "\n99", true, false},      // ...also when they lie in the past
        {"  \t" + Now(3600), true, true},        // leading white space skipped
        {"+" + Now(-10), true, false},           // an explicit sign
        {"99999999999999999999999", true, true}, // saturates far in the future
    };
    for (const Case& c : cases) {
        // Each case saves afresh so that the previous case's changes to token.exp cannot carry
        // over, then overwrites or removes that file.
        SaveToken(GS::UniString("the-token"), 90);
        if (c.present)
            MivoTest::WriteFile(ExpFile(), c.expiry);
        else
            ASSERT_EQ(std::remove(ExpFile().c_str()), 0);
        EXPECT_EQ(LoadToken().Utf8(), c.tokenBack ? "the-token" : "") << "'" << c.expiry << "'";
        EXPECT_EQ(IsLoggedIn(), c.tokenBack) << "'" << c.expiry << "'";
        // Loading never removes anything.
        EXPECT_TRUE(MivoTest::FileExists(DatFile()));
        EXPECT_EQ(MivoTest::FileExists(ExpFile()), c.present);
    }
}

TEST_F(TokenStoreTest, MissingOrUnreadableTokenDataReadsAsNoToken) {
    SaveToken(GS::UniString("the-token"), 90);
    const std::string sealed = MivoTest::ReadFile(DatFile());

    // Each kind of bad token.dat in turn must load as no token, and the last step puts the real
    // sealed bytes back to show the expiry file and key still work.
    ASSERT_EQ(std::remove(DatFile().c_str()), 0);
    EXPECT_TRUE(LoadToken().IsEmpty()) << "token.dat missing";

    MivoTest::WriteFile(DatFile(), "");
    EXPECT_TRUE(LoadToken().IsEmpty()) << "token.dat empty";

    MivoTest::WriteFile(DatFile(), "the-token");
    EXPECT_TRUE(LoadToken().IsEmpty()) << "token.dat in plain text";

    std::string otherUse;
    ASSERT_TRUE(MivoOs::ProtectData("the-token", "another.entropy", otherUse));
    MivoTest::WriteFile(DatFile(), otherUse);
    EXPECT_TRUE(LoadToken().IsEmpty()) << "sealed with other entropy";

    std::string emptySecret;
    // Sealed with the store's own entropy but an empty secret still reads as no token.
    ASSERT_TRUE(MivoOs::ProtectData("", "VOVizavu.Mivo.token.v1", emptySecret));
    MivoTest::WriteFile(DatFile(), emptySecret);
    EXPECT_TRUE(LoadToken().IsEmpty()) << "an empty sealed token";

    MivoTest::WriteFile(DatFile(), sealed);
    EXPECT_EQ(LoadToken().Utf8(), "the-token");
}

TEST_F(TokenStoreTest, TokenDataFromAnotherUserReadsAsNoToken) {
    SaveToken(GS::UniString("the-token"), 90);
    MivoTest::TempFolder otherUser;
    // Pointing XDG_CONFIG_HOME at another folder stands for another user: the blob cannot open
    // with no key, nor with the new key that user then gets, and the token files are kept all the
    // same.
    MivoTest::EnvGuard other("XDG_CONFIG_HOME", otherUser.Path());
    EXPECT_TRUE(LoadToken().IsEmpty());
    EXPECT_FALSE(IsLoggedIn());
    std::string blob;
    ASSERT_TRUE(MivoOs::ProtectData("x", "y", blob)); // that user gets a key of their own
    EXPECT_FALSE(IsLoggedIn());
    EXPECT_TRUE(MivoTest::FileExists(DatFile()));
    EXPECT_TRUE(MivoTest::FileExists(ExpFile()));
}

TEST_F(TokenStoreTest, EmptyTokenRemovesBothFilesAndSealsNothing) {
    ASSERT_EQ(std::system(("mkdir -p '" + data / "Mivo/ArchiCAD'").c_str()), 0);
    MivoTest::WriteFile(DatFile(), "old");
    MivoTest::WriteFile(ExpFile(), "0");
    // An empty token removes both files and seals nothing, so no key file is created.
    SaveToken(GS::UniString(), 90);
    EXPECT_FALSE(MivoTest::FileExists(DatFile()));
    EXPECT_FALSE(MivoTest::FileExists(ExpFile()));
    EXPECT_FALSE(MivoTest::FileExists(KeyFile())) << "nothing was sealed, so no key was needed";
}

TEST_F(TokenStoreTest, ClearTokenRemovesBothFilesAndIsQuietWithoutThem) {
    // With no folder at all ClearToken must create nothing, and it may be called again after the
    // files are gone.
    ClearToken(); // no folder at all
    EXPECT_FALSE(MivoTest::FileExists(data / "Mivo"));
    SaveToken(GS::UniString("the-token"), 90);
    ClearToken();
    EXPECT_FALSE(MivoTest::FileExists(DatFile()));
    EXPECT_FALSE(MivoTest::FileExists(ExpFile()));
    EXPECT_FALSE(IsLoggedIn());
    ClearToken();
}

TEST_F(TokenStoreTest, WhenSealingFailsNothingIsWrittenOrRemoved) {
    SaveToken(GS::UniString("the-old-token"), 90);
    MivoTest::WriteFile(ExpFile(), "0");
    const std::string sealed = MivoTest::ReadFile(DatFile());
    {
        // With no config folder sealing fails, so the old token.dat and token.exp stay as they
        // were; "0" means no expiry check, so the old token still loads.
        MivoTest::EnvGuard noXdg("XDG_CONFIG_HOME", std::nullopt);
        MivoTest::EnvGuard noHome("HOME", std::nullopt);
        SaveToken(GS::UniString("a-new-token"), 90);
    }
    EXPECT_EQ(MivoTest::ReadFile(DatFile()), sealed);
    EXPECT_EQ(MivoTest::ReadFile(ExpFile()), "0");
    EXPECT_EQ(LoadToken().Utf8(), "the-old-token");
}

TEST_F(TokenStoreTest, WithoutABaseTheFolderUnderTheCurrentDirectoryIsUsedOnlyIfItExists) {
    MivoTest::EnvGuard noLocal("LOCALAPPDATA", std::nullopt);
    MivoTest::EnvGuard noXdgData("XDG_DATA_HOME", std::nullopt);
    MivoTest::EnvGuard noHome("HOME", std::nullopt);
    MivoTest::TempFolder cwd;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(cwd.Path().c_str()), 0);

    // With every base variable unset the folder is relative to the current directory; the first
    // save must not create it, and after mkdir the second save writes both files.
    EXPECT_EQ(TokenFolderPath(), "./Mivo/ArchiCAD");
    SaveToken(GS::UniString("the-token"), 90);
    const bool createdFolder = MivoTest::FileExists(cwd / "Mivo");
    ASSERT_EQ(std::system("mkdir -p Mivo/ArchiCAD"), 0);
    SaveToken(GS::UniString("the-token"), 90);
    const bool wrote = MivoTest::FileExists(cwd / "Mivo/ArchiCAD/token.dat") &&
                       MivoTest::FileExists(cwd / "Mivo/ArchiCAD/token.exp");
    const std::string back = LoadToken().Utf8();

    // Results are taken before returning to the previous directory and checked only afterwards, so
    // the process is back in its own directory before cwd's folder is removed.
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_FALSE(createdFolder);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(back, "the-token");
}

TEST_F(TokenStoreTest, WriteWholeFileAnswersWhetherTheWholeFileWasWritten) {
    ASSERT_EQ(std::system(("mkdir -p '" + data / "Mivo/ArchiCAD'").c_str()), 0);
    const std::string path = data / "file";
    EXPECT_TRUE(WriteWholeFile(path, "abc", 3));
    EXPECT_EQ(MivoTest::ReadFile(path), "abc");
    // A null buffer with zero length still creates an empty file; a path in a missing folder
    // answers false.
    EXPECT_TRUE(WriteWholeFile(path, nullptr, 0));
    EXPECT_TRUE(MivoTest::FileExists(path));
    EXPECT_EQ(MivoTest::ReadFile(path), "");
    EXPECT_FALSE(WriteWholeFile(data / "no/such/folder/file", "abc", 3));
}

TEST_F(TokenStoreTest, TokenFilesAreTheUsersAloneWhateverTheUmaskOrWhatWasThere) {
    ASSERT_EQ(std::system(("mkdir -p '" + data / "Mivo/ArchiCAD'").c_str()), 0);
    MivoTest::TempFolder elsewhere;
    // Before saving, token.exp is open to others and token.dat is a link to a file elsewhere;
    // after saving both must be regular files with mode 0600 and the linked file unchanged, so
    // saving replaces the link rather than writing through it.
    MivoTest::WriteFile(ExpFile(), "0"); // left open to others by an older build
    ASSERT_EQ(::chmod(ExpFile().c_str(), 0644), 0);
    MivoTest::WriteFile(elsewhere / "victim", "precious");
    ASSERT_EQ(::symlink((elsewhere / "victim").c_str(), DatFile().c_str()), 0);

    // A umask of 0 ensures the 0600 mode comes from the save itself and not from the process mask.
    const mode_t oldMask = ::umask(0);
    SaveToken(GS::UniString("the-token"), 90);
    ::umask(oldMask);
    for (const std::string& file : {DatFile(), ExpFile()}) {
        struct stat info {};
        ASSERT_EQ(::lstat(file.c_str(), &info), 0) << file;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    EXPECT_EQ(MivoTest::ReadFile(elsewhere / "victim"), "precious");
    EXPECT_EQ(LoadToken().Utf8(), "the-token");
}

} // namespace
