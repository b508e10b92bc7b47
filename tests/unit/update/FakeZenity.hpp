#pragma once
// A fake "zenity" first on PATH for the lifetime of the object, standing in for the desktop's question
// box: each call records its arguments (one file per argument, bytes exactly) and the LC_ALL it saw,
// then answers as the test said: OK, the extra button (which prints its label), Cancel or the close
// box, a timeout, or a failure to come up.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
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
               "extra=\n"
               "for a in \"$@\"; do case \"$a\" in --extra-button=*) extra=${a#--extra-button=};; esac; "
               "done\n"
               "case \"$(cat \"$dir/answer\" 2>/dev/null)\" in\n"
               "ok) exit 0;;\n"
               "extra) printf '%s\\n' \"$extra\"; exit 1;;\n"
               "timeout) exit 5;;\n"
               "broken) echo 'cannot open display' >&2; exit 255;;\n"
               "*) exit 1;;\n"
               "esac\n";
        out.close();
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        path_.emplace("PATH", folder_.Path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        SetAnswer(Answer::Cancel);
    }

    void SetAnswer(Answer answer) {
        static const char* const kWords[] = {"ok", "extra", "cancel", "timeout", "broken"};
        WriteFile(folder_ / "answer", kWords[static_cast<int>(answer)]);
    }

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
};

} // namespace MivoTest
