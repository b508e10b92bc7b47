/*
 * Tests for DebugLog, which appends timestamped lines to debug.log in a data folder found from
 * environment variables. Each test points LOCALAPPDATA at a fresh TempFolder through EnvGuard, so
 * runs do not see each other's logs. They cover the line format, the size at which the log is
 * emptied before writing, whole lines under two concurrent writers, the fallback to the current
 * directory, file permissions and not following a symbolic link.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.hpp"
#include "storage/DebugLog.hpp"

using MivoTest::EnvGuard;
using MivoTest::TempFolder;

namespace {

// getline drops each newline and yields no empty last piece, so the count equals the number of log
// entries.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(DebugLog, WritesTimestampedLinesAndCreatesTheFolder) {
    TempFolder base;
    EnvGuard env("LOCALAPPDATA", base.Path());
    DebugLog("panel: offline -> splash");
    DebugLog(GS::UniString("Login: poll t=0 \xC3\xA9"));
    const std::string log = MivoTest::ReadFile(base / "Mivo/ArchiCAD/debug.log");
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 2u);
    // The first line needs a bracketed timestamp of ten or more digits; the second checks that
    // non-ASCII UTF-8 bytes pass through unchanged.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d{10,}\] panel: offline -> splash)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\[\\d+\\] Login: poll t=0 \xC3\xA9")));
    // Lines end in a bare LF, never CR LF, and the file ends with a newline.
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_EQ(log.back(), '\n');
}

TEST(DebugLog, KeepsALogOfExactlyOneMebibyteAndEmptiesOneByteLonger) {
    // Runs twice: a log of exactly kDebugLogLimit bytes is still appended to, while one byte more
    // makes it emptied before the new line.
    for (const long size : {kDebugLogLimit, kDebugLogLimit + 1}) {
        TempFolder base;
        EnvGuard env("LOCALAPPDATA", base.Path());
        // The first write creates the folder, so WriteFile can then overwrite the log with padding
        // of the chosen size.
        DebugLog("first");
        const std::string path = base / "Mivo/ArchiCAD/debug.log";
        MivoTest::WriteFile(path, std::string(static_cast<std::size_t>(size), 'x'));
        DebugLog("next");
        const std::string log = MivoTest::ReadFile(path);
        if (size == kDebugLogLimit) {
            EXPECT_GT(log.size(), static_cast<std::size_t>(size)) << "appended";
            EXPECT_EQ(log.compare(0, static_cast<std::size_t>(size), std::string(size, 'x')), 0);
        } else {
            const auto lines = Lines(log);
            ASSERT_EQ(lines.size(), 1u) << "emptied, then one line";
            EXPECT_NE(lines[0].find("] next"), std::string::npos);
        }
    }
}

TEST(DebugLog, ConcurrentLinesStayWhole) {
    TempFolder base;
    EnvGuard env("LOCALAPPDATA", base.Path());
    const std::string a(1000, 'a'), b(1000, 'b'); // 400 lines stay under the 1 MiB limit
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 200; ++i)
            DebugLog(GS::UniString(text));
    };
    std::thread t1(writer, a), t2(writer, b);
    t1.join();
    t2.join();
    const auto lines = Lines(MivoTest::ReadFile(base / "Mivo/ArchiCAD/debug.log"));
    ASSERT_EQ(lines.size(), 400u);
    for (const std::string& line : lines) {
        // Everything after the first "] " must be one writer's whole message; a mix of 'a' and 'b'
        // would mean two writes interleaved.
        const std::size_t at = line.find("] ");
        ASSERT_NE(at, std::string::npos);
        const std::string message = line.substr(at + 2);
        EXPECT_TRUE(message == a || message == b) << "interleaved line";
    }
}

TEST(DebugLog, WithoutAnyBaseLogsUnderTheCurrentDirectory) {
    TempFolder cwdFolder;
    char old[4096];
    // The working directory is saved and restored because the fallback log path is relative to it.
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(cwdFolder.Path().c_str()), 0);
    {
        // Unsetting all three base variables forces the fallback; the guards restore them at the
        // end of the block, before chdir goes back.
        EnvGuard a("LOCALAPPDATA", std::nullopt), b("XDG_DATA_HOME", std::nullopt), c("HOME", std::nullopt);
        DebugLog("capture: no base");
    }
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_NE(MivoTest::ReadFile(cwdFolder / "Mivo/ArchiCAD/debug.log").find("capture: no base"),
              std::string::npos);
}

TEST(DebugLog, LogIsTheUsersAloneWhateverTheUmaskOrAnOlderFile) {
    TempFolder base;
    TempFolder elsewhere;
    EnvGuard env("LOCALAPPDATA", base.Path());
    // With umask 0 a new file could get wide permissions, yet the log must still come out as 0600.
    const mode_t oldMask = ::umask(0);
    DebugLog("first");
    const std::string path = base / "Mivo/ArchiCAD/debug.log";
    struct stat info {};
    // Results are only recorded here and asserted after the umask is restored, so a failing ASSERT
    // cannot return early and leave the process at umask 0.
    const bool created = ::stat(path.c_str(), &info) == 0;
    const mode_t createdMode = info.st_mode & 0777;

    // A log an older build left open to others is narrowed when next written.
    ::chmod(path.c_str(), 0644);
    DebugLog("second");
    ::stat(path.c_str(), &info);
    const mode_t narrowedMode = info.st_mode & 0777;

    // A link in place of the log is not followed: its target stays as it was.
    MivoTest::WriteFile(elsewhere / "victim", "precious");
    ::unlink(path.c_str());
    ::symlink((elsewhere / "victim").c_str(), path.c_str());
    // The log path is now a symbolic link to a file elsewhere; writing must leave that target's
    // content unchanged.
    DebugLog("third");
    ::umask(oldMask);

    ASSERT_TRUE(created);
    EXPECT_EQ(createdMode, 0600u);
    EXPECT_EQ(narrowedMode, 0600u);
    EXPECT_EQ(MivoTest::ReadFile(elsewhere / "victim"), "precious");
}
