// Replacing a file's contents: all of the new bytes or the old file as it was, never a mix, and no
// temporary file left behind.

#include "os/SafeReplace.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.hpp"

namespace {

using MivoTest::FilesIn;
using MivoTest::ModeOf;

TEST(SafeReplace, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions) {
    MivoTest::TempFolder folder;
    const std::string bytes("\x89PNG\r\n\x1a\n\0binary", 14);
    EXPECT_TRUE(MivoOs::ReplaceFileContents(folder / "new.png", bytes));
    EXPECT_EQ(MivoTest::ReadFile(folder / "new.png"), bytes);

    MivoTest::WriteFile(folder / "old.png", std::string(100000, 'o'));
    ::chmod((folder / "old.png").c_str(), 0640);
    EXPECT_TRUE(MivoOs::ReplaceFileContents(folder / "old.png", "short"));
    EXPECT_EQ(MivoTest::ReadFile(folder / "old.png"), "short");
    EXPECT_EQ(ModeOf(folder / "old.png"), 0640u);

    EXPECT_TRUE(MivoOs::ReplaceFileContents(folder / "empty.png", ""));
    EXPECT_EQ(MivoTest::ReadFile(folder / "empty.png"), "");
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"empty.png", "new.png", "old.png"}));
}

// The disk fills up half-way: the old file stays whole and the partial new one is removed.
TEST(SafeReplace, WriteFailingHalfWayLeavesTheOldFile) {
    MivoTest::TempFolder folder;
    MivoTest::WriteFile(folder / "result.jpg", "the user's earlier picture");

    std::string why;
    bool replaced = true;
    {
        MivoTest::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Set());
        replaced = MivoOs::ReplaceFileContents(folder / "result.jpg", std::string(256 * 1024, 'n'), &why);
    }

    EXPECT_FALSE(replaced);
    EXPECT_EQ(why.rfind("cannot write " + folder / "result.jpg" + ": ", 0), 0u) << why;
    EXPECT_EQ(MivoTest::ReadFile(folder / "result.jpg"), "the user's earlier picture");
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"result.jpg"});
}

TEST(SafeReplace, FolderThatCannotTakeTheFile) {
    MivoTest::TempFolder folder;
    std::string why;
    EXPECT_FALSE(MivoOs::ReplaceFileContents(folder / "missing/result.png", "bytes", &why));
    EXPECT_EQ(why, "cannot create a file in " + folder / "missing" + ": No such file or directory");

    // A folder in the target's place is not replaced.
    ASSERT_EQ(::mkdir((folder / "taken.png").c_str(), 0700), 0);
    EXPECT_FALSE(MivoOs::ReplaceFileContents(folder / "taken.png", "bytes", &why));
    EXPECT_EQ(why.rfind("cannot replace ", 0), 0u) << why;
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"taken.png"});
}

// A folder the user may not write in, and a file the user may not write. Root may write anywhere, so
// as root the attempts are made by a child process that has given up root for an ordinary user.
TEST(SafeReplace, ReadOnlyFolderOrFileIsLeftAsItWas) {
    MivoTest::TempFolder top;
    const std::string lockedFolder = top / "read-only";
    const std::string openFolder = top / "writable";
    ASSERT_EQ(::mkdir(lockedFolder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(openFolder.c_str(), 0755), 0);
    const std::string inLockedFolder = lockedFolder + "/result.png";
    const std::string lockedFile = openFolder + "/result.png";
    MivoTest::WriteFile(inLockedFolder, "old");
    MivoTest::WriteFile(lockedFile, "old");
    const bool asRoot = ::geteuid() == 0;
    const uid_t user = 65534;
    if (asRoot) {
        ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
        for (const std::string& path : {lockedFolder, openFolder, inLockedFolder, lockedFile})
            ASSERT_EQ(::chown(path.c_str(), user, user), 0);
    }
    ASSERT_EQ(::chmod(lockedFolder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(lockedFile.c_str(), 0444), 0);

    const auto attempts = [&]() {
        std::string folderWhy, fileWhy;
        const bool intoFolder = MivoOs::ReplaceFileContents(inLockedFolder, "new", &folderWhy);
        const bool overFile = MivoOs::ReplaceFileContents(lockedFile, "new", &fileWhy);
        return !intoFolder &&
               folderWhy == "cannot create a file in " + lockedFolder + ": Permission denied" && !overFile &&
               fileWhy == "cannot write " + lockedFile + ": Permission denied";
    };
    bool refused = false;
    if (asRoot) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool dropped = ::setgid(user) == 0 && ::setuid(user) == 0;
            ::_exit(dropped && attempts() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        refused = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        refused = attempts();
    }
    ::chmod(lockedFolder.c_str(), 0755);
    EXPECT_TRUE(refused);
    EXPECT_EQ(MivoTest::ReadFile(inLockedFolder), "old");
    EXPECT_EQ(MivoTest::ReadFile(lockedFile), "old");
    EXPECT_EQ(FilesIn(lockedFolder), std::vector<std::string>{"result.png"});
    EXPECT_EQ(FilesIn(openFolder), std::vector<std::string>{"result.png"});
}

} // namespace
