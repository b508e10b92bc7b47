// What the scenario runner prints: the debug log followed line by line (also across a restart of the
// file), and long texts shortened without splitting a character.

#include <cstdio>

#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "scenario/ScenarioOutput.hpp"

using MivoScenario::LogFollower;
using MivoScenario::Shorten;

namespace {

void Append(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

} // namespace

TEST(LogFollower, PrintsCompleteLinesOnceAndFollowsARestartedFile) {
    MivoTest::TempFolder folder;
    const std::string path = folder / "debug.log";
    std::FILE* sink = std::tmpfile();
    LogFollower log(path, sink);
    log.Poll(); // no file yet
    Append(path, "[1] first\n[2] sec");
    log.Poll();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[1] first"}));
    Append(path, "ond\r\n");
    log.Poll();
    log.Poll();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[1] first", "[2] second"}));
    MivoTest::WriteFile(path, "[3] anew\n"); // the log was started afresh (shorter than before)
    log.Poll();
    EXPECT_EQ(log.Lines().back(), "[3] anew");
    EXPECT_EQ(log.Lines().size(), 3u);
    std::fclose(sink);
}

TEST(Shorten, KeepsShortTextsAndCutsLongOnesOnACharacterBoundary) {
    EXPECT_EQ(Shorten("short", 10), "short");
    EXPECT_EQ(Shorten("abcdefghij", 4), "abcd... (10 bytes)");
    // "é" is two bytes; a cut inside it moves back before it.
    EXPECT_EQ(Shorten("abc\xC3\xA9xyz", 4), "abc... (8 bytes)");
}
