// The mivo-host program as a newcomer runs it (scripts/run): what it prints and how it exits.

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.hpp"

namespace {

// exitCode stays -1 when the pipe cannot be opened or the program did not exit normally.
struct Outcome {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

Outcome RunHost(const std::string& arguments) {
    Outcome outcome;
    // Only the program path is single-quoted for the shell. Arguments pass as written, so callers
    // quote module paths themselves. 2>&1 gathers both streams into one pipe.
    std::FILE* pipe =
        ::popen((std::string("'") + MIVO_HOST_PROGRAM + "' " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    // Reads in 4 KiB chunks until end of file.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A program ended by a signal reports -1 rather than a status.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class HostProgram : public ::testing::Test {
protected:
    MivoTest::TempFolder data;
    MivoTest::EnvGuard env{"LOCALAPPDATA", data.Path()};
};

TEST_F(HostProgram, WalkthroughMovesTheCheckMarkThroughEveryLanguage) {
    // Each line must appear somewhere in the output. Their relative order is not checked.
    const Outcome run = RunHost(std::string("--module '") + MIVO_ADDON_MODULE_26 + "' --walkthrough");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line :
         {"entry record: interface 0x001A0001, API 26000 -> host API 26", "CheckEnvironment -> 2",
          "name: \"Mivo Design\"", "item 4: Espanol", "changed: English unchecked, Polski checked",
          "changed: Polski unchecked, Espanol checked", "changed: Espanol unchecked, Italiano checked",
          "check marks:  [ ] Otworz panel Mivo  [ ] English  [ ] Polski  [ ] Espanol  [x] Italiano",
          "FreeData -> 0", "unloaded"})
        EXPECT_TRUE(Contains(run.output, line)) << "missing \"" << line << "\" in:\n" << run.output;
}

TEST_F(HostProgram, ChosenItemsAndRefusals) {
    const struct {
        std::string arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {std::string("--module '") + MIVO_ADDON_MODULE_29 + "' --menu 3", 0,
         "changed: English unchecked, Polski checked"},
        {std::string("--module '") + MIVO_ADDON_MODULE_29 + "' --menu 9", 0, "changed: no check mark"},
        {std::string("--module '") + MIVO_FUTURE_ADDON + "'", 1, "unknown host API version"},
        {"--module /nonexistent/MivoArchicad.so", 1, "cannot load"},
        {"--menu 2", 2, "--module PATH is required"},
        {"--module x.so --menu two", 2, "wants an item number"},
        {"--module x.so --colour", 2, "unknown or incomplete option \"--colour\""},
    };
    for (const auto& c : cases) {
        const Outcome run = RunHost(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << c.arguments << "\n" << run.output;
    }
}

} // namespace
