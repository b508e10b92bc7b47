// Sealing byte blobs to the current user: round trips, the key file, and blobs that must not open.

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "os/DataProtection.hpp"

namespace {

// The entropy every helper and test uses unless it passes another; a blob sealed with it opens
// only with exactly this string, as BlobsThatMustNotOpen checks.
const std::string kEntropy = "VOVizavu.Mivo.token.v1";

// Each test gets its own temporary folder as XDG_CONFIG_HOME, so the key file lands there and is
// removed with the fixture. Members are built in order, so config exists before xdg points at it,
// and destroyed in reverse, so the variable is restored before the folder goes.
struct DataProtectionTest : ::testing::Test {
    MivoTest::TempFolder config;
    MivoTest::EnvGuard xdg{"XDG_CONFIG_HOME", config.Path()};

    // A failed seal is recorded without stopping the test; since a failed ProtectData leaves its
    // output alone, as NoConfigFolderMeansNoSealing shows, the returned blob then stays empty.
    std::string Seal(const std::string& plain, const std::string& entropy = kEntropy) {
        std::string blob;
        EXPECT_TRUE(MivoOs::ProtectData(plain, entropy, blob));
        return blob;
    }
    // The output starts as a marker so that every refused blob can also be checked to leave the
    // caller's string as it was, not half-written.
    static bool Opens(const std::string& blob, const std::string& entropy = kEntropy) {
        std::string plain = "untouched";
        const bool opened = MivoOs::UnprotectData(blob, entropy, plain);
        if (!opened) {
            EXPECT_EQ(plain, "untouched");
        }
        return opened;
    }
};

// Unlike MivoTest::ModeOf this follows links and reports a failed stat as a test failure,
// returning 0 then because info starts zeroed.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Covers the empty string, a short text, five bytes with a NUL and high bytes, and 100000 bytes;
// every blob must be longer than its plaintext, so even an empty secret seals to something.
TEST_F(DataProtectionTest, RoundTripsAnyBytes) {
    const std::string withNul("a\0b\xff\x01", 5);
    for (const std::string& plain :
         {std::string(), std::string("token"), withNul, std::string(100000, 'x')}) {
        const std::string blob = Seal(plain);
        ASSERT_GT(blob.size(), plain.size());
        // Only plaintexts over four bytes are searched for, since a very short string could turn
        // up among the blob's bytes by chance.
        if (plain.size() > 4) {
            EXPECT_EQ(blob.find(plain), std::string::npos);
        }
        std::string back;
        ASSERT_TRUE(MivoOs::UnprotectData(blob, kEntropy, back)) << plain.size();
        EXPECT_EQ(back, plain);
    }
    // A fresh nonce every time: equal secrets do not give equal blobs.
    EXPECT_NE(Seal("same"), Seal("same"));
}

TEST_F(DataProtectionTest, KeyLivesInAUserOnlyFileInTheConfigFolder) {
    EXPECT_EQ(MivoOs::DataProtectionKeyPath(), config / "Mivo/protection.key");
    // No key exists until the first seal, which must create the folder as 0700 and a 32-byte key
    // as 0600.
    EXPECT_FALSE(MivoTest::FileExists(MivoOs::DataProtectionKeyPath()));
    Seal("token");
    const std::string key = MivoOs::DataProtectionKeyPath();
    EXPECT_EQ(ModeOf(config / "Mivo"), 0700u);
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(MivoTest::ReadFile(key).size(), 32u);

    // The same key serves later calls; nothing else is left in the folder.
    const std::string keyBytes = MivoTest::ReadFile(key);
    Seal("again");
    EXPECT_EQ(MivoTest::ReadFile(key), keyBytes);
    // The shell check counts every entry in the folder, hidden ones included through ls -A, and
    // passes only when there is exactly one, so no temporary or lock file outlives key creation.
    EXPECT_EQ(std::system(("test $(ls -A '" + config / "Mivo" + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(DataProtectionTest, FallsBackToHomeConfigAndIgnoresARelativeXdgFolder) {
    MivoTest::TempFolder home;
    MivoTest::EnvGuard homeEnv("HOME", home.Path());
    // First pass with XDG_CONFIG_HOME unset, second with a relative value; both must fall back to
    // HOME/.config, and the second pass reuses the key the first one made there.
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "relative/config"}) {
        MivoTest::EnvGuard relative("XDG_CONFIG_HOME",
                                    xdgValue ? std::optional<std::string>(xdgValue) : std::nullopt);
        EXPECT_EQ(MivoOs::DataProtectionKeyPath(), home / ".config/Mivo/protection.key");
        const std::string blob = Seal("token");
        EXPECT_TRUE(MivoTest::FileExists(home / ".config/Mivo/protection.key"));
        EXPECT_TRUE(Opens(blob));
    }
}

// With neither variable set there is nowhere to keep a key, so sealing fails, leaves the output
// alone and the key path is empty.
TEST_F(DataProtectionTest, NoConfigFolderMeansNoSealing) {
    MivoTest::EnvGuard noXdg("XDG_CONFIG_HOME", std::nullopt);
    MivoTest::EnvGuard noHome("HOME", std::nullopt);
    std::string blob = "untouched";
    EXPECT_FALSE(MivoOs::ProtectData("token", kEntropy, blob));
    EXPECT_EQ(blob, "untouched");
    EXPECT_EQ(MivoOs::DataProtectionKeyPath(), "");
}

TEST_F(DataProtectionTest, BlobsThatMustNotOpen) {
    const std::string blob = Seal("the token");
    ASSERT_TRUE(Opens(blob));

    // Empty, a different last character, one trailing NUL, and the string cut by one character (21
    // of its 22): each must be refused.
    for (const std::string& other : {std::string(), std::string("VOVizavu.Mivo.token.v2"),
                                     kEntropy + std::string(1, '\0'), kEntropy.substr(0, 21)})
        EXPECT_FALSE(Opens(blob, other)) << "entropy '" << other << "'";

    // Every proper prefix, from zero bytes up to one short of the whole blob, must be refused, as
    // must one extra byte.
    for (std::size_t length = 0; length < blob.size(); ++length)
        EXPECT_FALSE(Opens(blob.substr(0, length))) << "truncated to " << length;
    EXPECT_FALSE(Opens(blob + "x")) << "one byte appended";

    // Flips the lowest and the highest bit of each byte in turn, so a 60-byte blob gives 120
    // altered blobs, none of which may open.
    for (std::size_t at = 0; at < blob.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80}) {
            std::string altered = blob;
            altered[at] = static_cast<char>(static_cast<unsigned char>(altered[at]) ^ flip);
            EXPECT_FALSE(Opens(altered)) << "byte " << at << " ^ " << int(flip);
        }
    }
}

TEST_F(DataProtectionTest, AnotherUsersKeyDoesNotOpenTheBlob) {
    const std::string blob = Seal("the token");
    MivoTest::TempFolder otherUser;
    {
        MivoTest::EnvGuard other("XDG_CONFIG_HOME", otherUser.Path());
        EXPECT_FALSE(Opens(blob)) << "no key at all for that user";
        Seal("their own secret"); // now that user has a key of their own
        EXPECT_FALSE(Opens(blob)) << "that user's key";
    }
    // The inner guard has ended, so XDG_CONFIG_HOME points back at this test's own folder and key.
    EXPECT_TRUE(Opens(blob));
    EXPECT_TRUE(MivoTest::FileExists(otherUser / "Mivo/protection.key"));
    EXPECT_NE(MivoTest::ReadFile(otherUser / "Mivo/protection.key"),
              MivoTest::ReadFile(MivoOs::DataProtectionKeyPath()));
}

TEST_F(DataProtectionTest, AKeyFileOthersCouldReadIsNeitherUsedNorReplaced) {
    const std::string blob = Seal("the token");
    const std::string key = MivoOs::DataProtectionKeyPath();
    const std::string keyBytes = MivoTest::ReadFile(key);
    // Once the key is readable by others, neither unsealing nor sealing uses it, and sealing does
    // not write a new key over it.
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    EXPECT_FALSE(Opens(blob));
    std::string sealed;
    EXPECT_FALSE(MivoOs::ProtectData("new", kEntropy, sealed));
    EXPECT_EQ(MivoTest::ReadFile(key), keyBytes);

    // A key of the wrong size is not used either.
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    ASSERT_TRUE(Opens(blob));
    // A 33-byte key: the original bytes with one more appended.
    MivoTest::WriteFile(key, keyBytes + "x");
    EXPECT_FALSE(Opens(blob));
}

// Eight threads seal different secrets while no key exists yet; each blob must open with the one
// key left afterwards, so threads that each wrote their own key would leave earlier blobs
// unreadable.
TEST_F(DataProtectionTest, ThreadsRacingToMakeTheKeyShareOne) {
    constexpr int kThreads = 8;
    std::vector<std::string> blobs(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&blobs, i] { MivoOs::ProtectData("secret " + std::to_string(i), kEntropy, blobs[i]); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        std::string plain;
        ASSERT_TRUE(MivoOs::UnprotectData(blobs[i], kEntropy, plain)) << i;
        EXPECT_EQ(plain, "secret " + std::to_string(i));
    }
}

} // namespace
