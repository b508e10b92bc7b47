#pragma once
// Loads the real add-on module into the host stand-in with a data folder of its own.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "HostApp.hpp"
#include "TestSupport.hpp"

namespace ShellTest {

// Module file per API version, as the build placed them.
inline std::map<int, std::string> Modules() {
    return MivoTest::ModuleFiles(MIVO_TEST_MODULES);
}

inline std::string NewestModule() {
    return Modules().rbegin()->second;
}

constexpr std::int16_t kMenu = 32500;

struct AddOnFixture : ::testing::Test {
    MivoTest::TempFolder data;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    // The open command may write the offline page there.
    MivoTest::TempFolder temp;
    MivoTest::EnvGuard tmpdir{"TMPDIR", temp.Path()};
    MivoTest::EnvGuard noRuntimeDir{"XDG_RUNTIME_DIR", std::nullopt}; // else the temporary folder is there
    MivoHost::HostApp host;

    std::string DataFile(const char* name) const { return data / (std::string("Mivo/ArchiCAD/") + name); }
    void MakeDataFolder() const {
        ASSERT_EQ(std::system(("mkdir -p '" + data / "Mivo/ArchiCAD'").c_str()), 0);
    }
    std::string Log() const { return MivoTest::ReadFile(DataFile("debug.log")); }

    // Which of the four language items carry a check mark, as "en pl es it" letters or "-".
    std::string LanguageMarks() const {
        static const char* const codes[] = {"en", "pl", "es", "it"};
        std::string marks;
        for (int item = 2; item <= 5; ++item)
            marks += std::string(marks.empty() ? "" : " ") +
                     (host.IsMenuItemChecked(kMenu, item) ? codes[item - 2] : "-");
        return marks;
    }
};

} // namespace ShellTest
