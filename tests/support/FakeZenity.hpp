#pragma once
// A fake "zenity" first on PATH, and a display to show it on, for the lifetime of the object. Each
// call's arguments are recorded in order; the file chooser answers what the test set (a path, or
// nothing with exit status 1 as when the user cancels) and the question box answers yes or no.

#include <sys/stat.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.hpp"

namespace MivoTest {

class FakeZenity {
public:
    FakeZenity() {
        const std::string script = folder_ / "zenity";
        std::ofstream out(script, std::ios::trunc);
        out << "#!/bin/sh\n"
               "dir='"
            << folder_.Path()
            << "'\n"
               "n=$(cat \"$dir/count\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$dir/count\"\n"
               "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$dir/call-$(printf %04d $n)\"\n"
               "if [ \"$1\" = --question ]; then exit $(cat \"$dir/question-exit\"); fi\n"
               "cat \"$dir/answer\"\n"
               "exit $(cat \"$dir/exit\")\n";
        out.close();
        ::chmod(script.c_str(), 0755);
        AnswerCancel();
        AnswerQuestion(true);
        const char* path = std::getenv("PATH");
        path_.emplace("PATH", folder_.Path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    }

    // The file chooser answers this path (as zenity prints it, with a line break).
    void AnswerPath(const std::string& path) {
        WriteFile(folder_ / "answer", path + "\n");
        WriteFile(folder_ / "exit", "0");
    }
    void AnswerCancel() {
        WriteFile(folder_ / "answer", "");
        WriteFile(folder_ / "exit", "1");
    }
    void AnswerExit(int status) { WriteFile(folder_ / "exit", std::to_string(status)); }
    void AnswerQuestion(bool yes) { WriteFile(folder_ / "question-exit", yes ? "0" : "1"); }

    // Every call so far, in order: its arguments.
    std::vector<std::vector<std::string>> Calls() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder_.Path().c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name).rfind("call-", 0) == 0) names.push_back(entry->d_name);
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        std::vector<std::vector<std::string>> calls;
        for (const std::string& name : names) {
            std::vector<std::string> args;
            std::istringstream in(ReadFile(folder_ / name));
            for (std::string line; std::getline(in, line);)
                args.push_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : line);
            calls.push_back(args);
        }
        return calls;
    }

private:
    TempFolder folder_;
    std::optional<EnvGuard> path_;
    EnvGuard display_{"DISPLAY", std::string(":mivo-test")};
};

} // namespace MivoTest
