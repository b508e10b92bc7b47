#pragma once
// A fake "zenity" first on PATH, and a display to show it on, for the lifetime of the object. Each
// call records its arguments (bytes exactly) and the LC_ALL it saw. The file chooser answers what the
// test set: a path, or nothing with exit status 1 as when the user cancels. The question box answers
// OK, the extra button (which prints its label), Cancel or the close box, a timeout, or a failure to
// come up.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.hpp"

namespace MivoTest {

struct ZenityCall {
    std::vector<std::string> args;
    std::string lcAll; // "<unset>" when the variable was not set
};

class FakeZenity {
public:
    enum class Answer { Ok, ExtraButton, Cancel, Timeout, Broken };

    FakeZenity() {
        const std::string script = folder_ / "zenity";
        std::ofstream out(script, std::ios::trunc);
        out << "#!/bin/sh\n"
               "dir='"
            << folder_.Path()
            << "'\n"
               "call=\"$dir/calls/.call-$$\"\n"
               "mkdir -p \"$call\"\n"
               "i=0\n"
               "for a in \"$@\"; do i=$((i+1)); printf '%s' \"$a\" > \"$call/arg-$i\"; done\n"
               "printf '%s' \"${LC_ALL-<unset>}\" > \"$call/lc-all\"\n"
               "n=$(ls \"$dir/calls\" | grep -c '^call-')\n"
               "mv \"$call\" \"$dir/calls/call-$((n+1))\"\n"
               "if [ \"$1\" != --question ]; then cat \"$dir/path\"; exit $(cat \"$dir/path-exit\"); fi\n"
               "extra=\n"
               "for a in \"$@\"; do case \"$a\" in --extra-button=*) extra=${a#--extra-button=};; esac; "
               "done\n"
               "case \"$(cat \"$dir/question\" 2>/dev/null)\" in\n"
               "ok) exit 0;;\n"
               "extra) printf '%s\\n' \"$extra\"; exit 1;;\n"
               "timeout) exit 5;;\n"
               "broken) echo 'cannot open display' >&2; exit 255;;\n"
               "*) exit 1;;\n"
               "esac\n";
        out.close();
        ::chmod(script.c_str(), 0755);
        AnswerCancel();
        SetAnswer(Answer::Cancel);
        const char* path = std::getenv("PATH");
        path_.emplace("PATH", folder_.Path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    }

    // The file chooser answers this path (as zenity prints it, with a line break).
    void AnswerPath(const std::string& path) {
        WriteFile(folder_ / "path", path + "\n");
        WriteFile(folder_ / "path-exit", "0");
    }
    void AnswerCancel() {
        WriteFile(folder_ / "path", "");
        WriteFile(folder_ / "path-exit", "1");
    }
    void AnswerExit(int status) { WriteFile(folder_ / "path-exit", std::to_string(status)); }

    // How the question box answers from now on.
    void SetAnswer(Answer answer) {
        static const char* const kWords[] = {"ok", "extra", "cancel", "timeout", "broken"};
        WriteFile(folder_ / "question", kWords[static_cast<int>(answer)]);
    }
    void AnswerQuestion(bool yes) { SetAnswer(yes ? Answer::Ok : Answer::Cancel); }

    // The recorded calls so far, oldest first.
    std::vector<ZenityCall> Calls() const {
        std::vector<ZenityCall> calls;
        for (int n = 1; FileExists(CallFolder(n)); ++n) {
            ZenityCall call;
            for (int i = 1; FileExists(CallFolder(n) + "/arg-" + std::to_string(i)); ++i)
                call.args.push_back(ReadFile(CallFolder(n) + "/arg-" + std::to_string(i)));
            call.lcAll = ReadFile(CallFolder(n) + "/lc-all");
            calls.push_back(std::move(call));
        }
        return calls;
    }

    // Only the arguments of each call so far, oldest first.
    std::vector<std::vector<std::string>> Arguments() const {
        std::vector<std::vector<std::string>> arguments;
        for (ZenityCall& call : Calls())
            arguments.push_back(std::move(call.args));
        return arguments;
    }

    // The value of the call's "--name=value" argument, or "<none>".
    static std::string Option(const ZenityCall& call, const std::string& name) {
        const std::string prefix = "--" + name + "=";
        for (const std::string& arg : call.args)
            if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
        return "<none>";
    }

private:
    std::string CallFolder(int n) const { return folder_ / ("calls/call-" + std::to_string(n)); }

    TempFolder folder_;
    std::optional<EnvGuard> path_;
    EnvGuard display_{"DISPLAY", std::string(":mivo-test")};
};

} // namespace MivoTest
