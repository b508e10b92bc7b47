// The private temporary folder and the safe writers, against folders and links another local user
// could plant in a shared temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.hpp"
#include "os/Files.hpp"

namespace {

using MivoTest::EnvGuard;
using MivoTest::FilesIn;
using MivoTest::ModeOf;
using MivoTest::TempFolder;

// Used with chown to give a path to another user, which only works when the tests run as root.
constexpr uid_t kOtherUser = 65534; // nobody

// Planting a file or folder of another user takes root.
bool CanPlantForOthers() {
    return ::geteuid() == 0;
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Lets the test set the umask and puts the old one back.
struct UmaskGuard {
    explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old); }
    mode_t old;
};

// A shared temporary folder as /tmp is (sticky, open to all), named by TMPDIR, with no runtime dir.
struct SharedTemp : ::testing::Test {
    TempFolder shared;
    TempFolder attacker; // what another local user owns elsewhere
    TempFolder home;     // the user's own files, which must stay untouched
    // With no runtime folder named, TempFolder falls back to TMPDIR, which these guards point at
    // the shared folder; members start in declaration order, so shared exists before tmpdir and
    // ours read its path.
    EnvGuard noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    EnvGuard tmpdir{"TMPDIR", shared.Path()};
    // The per-user folder the code is expected to use inside the shared folder, named after the
    // effective user id.
    const std::string ours = shared / ("mivo-" + std::to_string(::geteuid()));

    void SetUp() override {
        // 01777 is the sticky bit plus full access for everyone, the mode /tmp has; the
        // sharedFolderWithoutStickyBit planting removes that bit again.
        ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
        MivoTest::WriteFile(home / "thesis.txt", "the user's work");
    }
};

TEST_F(SharedTemp, TempFolderIsTheUsersOwnAndClosedToOthers) {
    // With umask 0, the 0700 modes checked below must come from the code itself, not from the
    // process mask.
    UmaskGuard umask(0);
    const std::string folder = MivoOs::TempFolder();
    EXPECT_EQ(folder, ours + "/");
    EXPECT_EQ(ModeOf(ours), 0700u);
    EXPECT_EQ(MivoOs::TempFolder(), folder) << "an existing private folder is used again";

    const std::string sub = MivoOs::TempSubFolder("mivo_preview");
    EXPECT_EQ(sub, ours + "/mivo_preview/");
    EXPECT_EQ(ModeOf(ours + "/mivo_preview"), 0700u);
    // Empty names, "." and "..", and names holding a separator are refused with an empty string.
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(MivoOs::TempSubFolder(bad), "") << "'" << bad << "'";
}

TEST_F(SharedTemp, RuntimeFolderIsPreferredAndTrailingSeparatorsDoNotMatter) {
    TempFolder runtime;
    {
        // Two trailing slashes on the runtime folder still give a single separator; there the
        // folder is "mivo" with no user id, and no folder is made under TMPDIR.
        EnvGuard env("XDG_RUNTIME_DIR", runtime.Path() + "//");
        EXPECT_EQ(MivoOs::TempFolder(), runtime / "mivo/");
        EXPECT_EQ(ModeOf(runtime / "mivo"), 0700u);
    }
    EXPECT_FALSE(MivoTest::FileExists(ours));
    {
        EnvGuard env("TMPDIR", shared.Path() + "/");
        EXPECT_EQ(MivoOs::TempFolder(), ours + "/");
    }
}

// What may be found at <shared>/mivo-<uid> before the add-on first runs.
struct Planted {
    const char* name;
    const char* shell; // run with $T the shared folder, $F our folder's name in it, $A the attacker's
    bool subFolderOnly = false; // the temporary folder itself is sound, "mivo_panel" in it is not
};

// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const Planted& p, std::ostream* os) {
    *os << p.name;
}

class PlantedTemp : public SharedTemp, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedTemp, IsRefusedAndNothingIsWrittenThroughIt) {
    // Only plantings that need chown are skipped when not running as root.
    if (std::string(GetParam().shell).find("chown") != std::string::npos && !CanPlantForOthers())
        GTEST_SKIP() << "planting another user's folder takes root";
    // The shell variables are set in single quotes before the planting command; $H, the user's own
    // folder, is set as well.
    const std::string script = std::string("T='") + shared.Path() + "' F='" + ours + "' A='" +
                               attacker.Path() + "' H='" + home.Path() + "'; " + GetParam().shell;
    ASSERT_EQ(std::system(script.c_str()), 0) << script;
    // The listing of the other user's folder is taken now so any file written through a link would
    // show up as a difference.
    const std::vector<std::string> before = FilesIn(attacker.Path());

    // A refusal is an empty string; in subFolderOnly cases the top folder is accepted, yet
    // "mivo_panel" in it is still refused.
    EXPECT_EQ(MivoOs::TempFolder(), GetParam().subFolderOnly ? ours + "/" : "");
    EXPECT_EQ(MivoOs::TempSubFolder("mivo_panel"), "");
    EXPECT_EQ(FilesIn(attacker.Path()), before);
    EXPECT_EQ(MivoTest::ReadFile(home / "thesis.txt"), "the user's work");
}

// The last argument makes each planting's name the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Plantings, PlantedTemp,
    ::testing::Values(Planted{"linkToAnotherFolder", "ln -s \"$A\" \"$F\""},
                      Planted{"linkToTheUsersFolder", "ln -s \"$H\" \"$F\""},
                      Planted{"folderOfAnotherUser", "mkdir -m 700 \"$F\" && chown 65534 \"$F\""},
                      Planted{"folderOpenToAll", "mkdir -m 777 \"$F\" && chmod 777 \"$F\""},
                      Planted{"folderOpenToTheGroup", "mkdir -m 770 \"$F\" && chmod 770 \"$F\""},
                      Planted{"plainFile", "echo x > \"$F\""},
                      Planted{"sharedFolderWithoutStickyBit", "chmod 777 \"$T\""},
                      Planted{"sharedFolderOfAnotherUser", "chown 65534 \"$T\""},
                      Planted{"subFolderAsLink", "mkdir -m 700 \"$F\" && ln -s \"$A\" \"$F/mivo_panel\"",
                              true}),
    [](const ::testing::TestParamInfo<Planted>& info) { return info.param.name; });

// The subfolder is checked on every call, not remembered: refused at 0755, accepted once back at
// 0700, and refused again when, as root, it is given to another user.
TEST_F(SharedTemp, SubFolderOpenToOthersIsRefused) {
    ASSERT_NE(MivoOs::TempFolder(), "");
    ASSERT_EQ(::mkdir((ours + "/mivo_panel").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((ours + "/mivo_panel").c_str(), 0755), 0);
    EXPECT_EQ(MivoOs::TempSubFolder("mivo_panel"), "");
    ASSERT_EQ(::chmod((ours + "/mivo_panel").c_str(), 0700), 0);
    EXPECT_EQ(MivoOs::TempSubFolder("mivo_panel"), ours + "/mivo_panel/");
    if (!CanPlantForOthers()) return;
    ASSERT_EQ(::chown((ours + "/mivo_panel").c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(MivoOs::TempSubFolder("mivo_panel"), "");
}

// A runtime folder that is named but missing gives an empty string, and TMPDIR is not tried
// instead.
TEST_F(SharedTemp, UnusableRuntimeFolderGivesNoTemporaryFolder) {
    EnvGuard runtime("XDG_RUNTIME_DIR", shared / "no-such-folder");
    EXPECT_EQ(MivoOs::TempFolder(), "");
    EXPECT_FALSE(MivoTest::FileExists(ours)) << "the runtime folder, when named, is the only place";
}

struct WriteWholeFile : ::testing::Test {
    TempFolder folder;
    TempFolder elsewhere;
    // The target sits in its own folder, and "elsewhere" is a separate folder so link targets lie
    // outside it.
    const std::string path = folder / "offline.html";
};

TEST_F(WriteWholeFile, WritesTheBytesForTheUserOnlyAndReplacesWhatWasThere) {
    // Umask 0 shows that the 0600 mode is set by WriteWholeFile; 0644 below checks that an
    // existing file's wider mode is narrowed.
    UmaskGuard umask(0);
    ASSERT_TRUE(MivoOs::WriteWholeFile(path, std::string("a\0b", 3)));
    EXPECT_EQ(MivoTest::ReadFile(path), std::string("a\0b", 3));
    EXPECT_EQ(ModeOf(path), 0600u);

    // A 5000-byte file replaced by "short" must end up exactly "short", with nothing of the longer
    // old contents left.
    MivoTest::WriteFile(path, std::string(5000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(MivoOs::WriteWholeFile(path, "short"));
    EXPECT_EQ(MivoTest::ReadFile(path), "short");
    EXPECT_EQ(ModeOf(path), 0600u);
    ASSERT_TRUE(MivoOs::WriteWholeFile(path, ""));
    EXPECT_EQ(MivoTest::ReadFile(path), "");
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"offline.html"}) << "nothing left beside it";
}

TEST_F(WriteWholeFile, LinkAtThePathIsReplacedAndItsTargetStaysUntouched) {
    const std::string victim = elsewhere / "victim.txt";
    MivoTest::WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_TRUE(MivoOs::WriteWholeFile(path, "page"));
    EXPECT_EQ(MivoTest::ReadFile(victim), "precious");
    EXPECT_FALSE(IsLink(path));
    EXPECT_EQ(MivoTest::ReadFile(path), "page");

    // A dangling link must not make the add-on create the file it points to.
    const std::string dangling = folder / "dangling";
    // A link whose target does not exist is replaced too; following it would create a file in the
    // other folder.
    ASSERT_EQ(::symlink((elsewhere / "created-by-us").c_str(), dangling.c_str()), 0);
    ASSERT_TRUE(MivoOs::WriteWholeFile(dangling, "page"));
    EXPECT_FALSE(MivoTest::FileExists(elsewhere / "created-by-us"));
}

TEST_F(WriteWholeFile, FailuresAnswerFalseAndLeaveTheOldFileAndNoLeftovers) {
    EXPECT_FALSE(MivoOs::WriteWholeFile(folder / "missing/offline.html", "page"));
    ASSERT_EQ(::mkdir((folder / "dir").c_str(), 0700), 0);
    EXPECT_FALSE(MivoOs::WriteWholeFile(folder / "dir", "page"));
    // A path with an empty last name names the folder itself and is refused.
    EXPECT_FALSE(MivoOs::WriteWholeFile(folder / "", "page"));

    // A write that stops part-way (here the file size limit) leaves the old file as it was.
    MivoTest::WriteFile(path, "old page");
    bool wrote = true;
    {
        // With a 100-byte file size limit, a 5000-byte write fails part-way; the limit ends with
        // the block, before the file is read back.
        MivoTest::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Set());
        wrote = MivoOs::WriteWholeFile(path, std::string(5000, 'n'));
    }
    EXPECT_FALSE(wrote);
    EXPECT_EQ(MivoTest::ReadFile(path), "old page");
    // Only "dir" and the old file remain: a part-written temporary file is not left behind.
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"dir", "offline.html"}));
}

struct OpenPrivateFile : WriteWholeFile {
    // Opens through OpenPrivateFile with an fopen-style mode and writes the text; fclose also
    // flushes buffered text, so a failure there counts as a failed append too.
    static bool Append(const std::string& path, const char* mode, const std::string& text) {
        std::FILE* file = MivoOs::OpenPrivateFile(path, mode);
        if (file == nullptr) return false;
        std::fputs(text.c_str(), file);
        return std::fclose(file) == 0;
    }
};

TEST_F(OpenPrivateFile, CreatesForTheUserOnlyAppendsAndTruncates) {
    UmaskGuard umask(0);
    const std::string log = folder / "debug.log";
    // "ab" appends to the file, while "wb" below empties it first.
    ASSERT_TRUE(Append(log, "ab", "one\n"));
    EXPECT_EQ(ModeOf(log), 0600u);
    ASSERT_TRUE(Append(log, "ab", "two\n"));
    EXPECT_EQ(MivoTest::ReadFile(log), "one\ntwo\n");
    ASSERT_TRUE(Append(log, "wb", "three\n"));
    EXPECT_EQ(MivoTest::ReadFile(log), "three\n");

    ASSERT_EQ(::chmod(log.c_str(), 0644), 0); // as an older build left it
    ASSERT_TRUE(Append(log, "ab", "four\n"));
    EXPECT_EQ(ModeOf(log), 0600u);
    EXPECT_EQ(MivoTest::ReadFile(log), "three\nfour\n");
    // A mode that only reads is refused with a null pointer.
    EXPECT_EQ(MivoOs::OpenPrivateFile(log, "rb"), nullptr);
}

TEST_F(OpenPrivateFile, RefusesLinksFifosAndOtherUsersFiles) {
    const std::string victim = elsewhere / "victim.txt";
    MivoTest::WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    // Both appending and truncating are refused through a link, and the linked file keeps its
    // bytes.
    for (const char* mode : {"ab", "wb"})
        EXPECT_FALSE(Append(path, mode, "line\n")) << mode;
    EXPECT_EQ(MivoTest::ReadFile(victim), "precious");

    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // An ordinary open of a FIFO for writing waits until a reader appears, so the refusal has to
    // come before that wait.
    EXPECT_FALSE(Append(fifo, "ab", "line\n")) << "refused at once, not waiting for a reader";

    if (!CanPlantForOthers()) return;
    const std::string theirs = folder / "theirs.log";
    MivoTest::WriteFile(theirs, "theirs");
    // Mode 0666 would let anyone write, so the refusal comes from who owns the file, not from its
    // permissions.
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    EXPECT_FALSE(Append(theirs, "wb", "line\n"));
    EXPECT_EQ(MivoTest::ReadFile(theirs), "theirs");
}

} // namespace
