#pragma once
// A fake "xdg-open" first on PATH for the lifetime of the object: it records each call's arguments
// (one "[argument]" per line) into a file of its own per call, instead of opening a browser.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.hpp"

namespace MivoTest {

class FakeXdgOpen {
public:
    FakeXdgOpen() {
        const std::string script = folder_ / "xdg-open";
        std::ofstream out(script, std::ios::trunc);
        out << "#!/bin/sh\n"
               "dir='"
            << folder_.Path()
            << "/calls'\n"
               "mkdir -p \"$dir\"\n"
               "tmp=\"$dir/.$$\"\n"
               "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$tmp\"\n"
               "mv \"$tmp\" \"$dir/call-$$\"\n";
        out.close();
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        path_.emplace("PATH", folder_.Path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    }

    // The recorded calls so far, each the lines its arguments gave.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        if (DIR* dir = ::opendir((folder_ / "calls").c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.rfind("call-", 0) == 0) calls.push_back(ReadFile(folder_ / ("calls/" + name)));
            }
            ::closedir(dir);
        }
        return calls;
    }

    // Waits until at least count calls are recorded (or the time is up); the calls then.
    std::vector<std::string> WaitForCalls(std::size_t count,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::vector<std::string> calls = Calls();
        while (calls.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            calls = Calls();
        }
        return calls;
    }

private:
    TempFolder folder_;
    std::optional<EnvGuard> path_;
};

} // namespace MivoTest
