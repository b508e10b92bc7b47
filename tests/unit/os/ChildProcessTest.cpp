/*
 * Runs real child programs through RunChildProgram and its environment variant, and checks the
 * ChildOutcome each returns: whether the program started, its exit code and its captured output.
 * Arguments go to the program one by one rather than through a shell, stdin is empty, and output
 * can be capped while the child still runs to its end. A program that cannot be found, or an empty
 * argument list, reports not started, and an end by signal gives exit code -1. Environment edits
 * apply only to the child, and HasDisplay reads DISPLAY and WAYLAND_DISPLAY.
 */
#include "os/posix/ChildProcess.hpp"

#include <gtest/gtest.h>

#include "TestSupport.hpp"

namespace {

TEST(ChildProcess, ArgumentsArriveWholeAndTheAnswerComesBack) {
    // Characters a shell would read as syntax reach the program as they are.
    const std::vector<std::string> tricky = {"a b", "$(echo no)", "'\"", "*", "line\nbreak", ""};
    // The trailing "sh" becomes $0 of the script, so each tricky string arrives as $1, $2 and so
    // on and is printed inside brackets; the empty last argument must still show as "[]", and
    // "exit 3" checks that the exit code comes back unchanged.
    std::vector<std::string> argv = {"sh", "-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; exit 3",
                                     "sh"};
    argv.insert(argv.end(), tricky.begin(), tricky.end());

    const MivoOs::ChildOutcome outcome = MivoOs::RunChildProgram(argv);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.output, "[a b][$(echo no)]['\"][*][line\nbreak][]");
}

TEST(ChildProcess, InputIsEmptyAndOutputIsCappedWithoutBlockingTheChild) {
    const MivoOs::ChildOutcome reader = MivoOs::RunChildProgram({"sh", "-c", "cat; echo done"});
    EXPECT_EQ(reader.output, "done\n"); // stdin was /dev/null, so cat ended at once

    // 1 MiB through a 16-byte cap: the child still finishes and exits normally.
    const MivoOs::ChildOutcome big =
        MivoOs::RunChildProgram({"sh", "-c", "head -c 1048576 /dev/zero; exit 0"}, 16);
    // The child writes far more than the cap, yet it still exits 0, so output past 16 bytes is
    // dropped without leaving the child stuck writing.
    EXPECT_EQ(big.exitCode, 0);
    EXPECT_EQ(big.output.size(), 16u);
}

TEST(ChildProcess, MissingProgramAndSignalEndAreReported) {
    EXPECT_FALSE(MivoOs::RunChildProgram({"mivo-no-such-program-here"}).started);
    // An empty argument list is reported the same way as a program that does not exist.
    EXPECT_FALSE(MivoOs::RunChildProgram({}).started);

    // The shell sends itself SIGTERM, so it starts but never exits normally; such an end is
    // reported as exit code -1.
    const MivoOs::ChildOutcome killed = MivoOs::RunChildProgram({"sh", "-c", "kill -TERM $$"});
    EXPECT_TRUE(killed.started);
    EXPECT_EQ(killed.exitCode, -1);
}

TEST(ChildProcess, EnvironmentChangesReachOnlyTheChild) {
    MivoTest::EnvGuard kept("MIVO_TEST_KEPT", std::string("kept"));
    MivoTest::EnvGuard replaced("MIVO_TEST_REPLACED", std::string("old"));
    // "NAME=value" entries replace or add a variable, and the value may itself hold "="; the entry
    // with no "=", a prefix of MIVO_TEST_REPLACED, leaves that variable at its new value. The
    // parent's own environment is checked afterwards to be unchanged.
    const MivoOs::ChildOutcome outcome = MivoOs::RunChildProgramWithEnvironment(
        {"sh", "-c", "printf '%s|%s|%s' \"$MIVO_TEST_KEPT\" \"$MIVO_TEST_REPLACED\" \"$MIVO_TEST_ADDED\""},
        {"MIVO_TEST_REPLACED=new", "MIVO_TEST_ADDED=a=b", "MIVO_TEST_REPLACE"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "kept|new|a=b");
    EXPECT_STREQ(std::getenv("MIVO_TEST_REPLACED"), "old");
    EXPECT_EQ(std::getenv("MIVO_TEST_ADDED"), nullptr);
}

TEST(ChildProcess, DisplayIsSeenFromEitherSession) {
    MivoTest::EnvGuard x11("DISPLAY", std::nullopt);
    MivoTest::EnvGuard wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_FALSE(MivoOs::HasDisplay());
    {
        // A DISPLAY that is set but empty counts as no display.
        MivoTest::EnvGuard empty("DISPLAY", std::string());
        EXPECT_FALSE(MivoOs::HasDisplay());
    }
    {
        // WAYLAND_DISPLAY alone is enough; this guard unsets it again at the end of the block,
        // before DISPLAY alone is tried.
        MivoTest::EnvGuard set("WAYLAND_DISPLAY", std::string("wayland-0"));
        EXPECT_TRUE(MivoOs::HasDisplay());
    }
    MivoTest::EnvGuard set("DISPLAY", std::string(":0"));
    EXPECT_TRUE(MivoOs::HasDisplay());
}

} // namespace
