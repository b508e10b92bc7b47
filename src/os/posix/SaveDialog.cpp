/*
 * Shows a save dialog by running zenity as a child program and turns its exit status and output
 * into a chosen path or nothing. The request becomes a save-mode file selection with the default
 * name, the filters and, when asked, zenity's overwrite confirmation. A name returned without an
 * extension gets the request's default one. whyNotShown is set only when no dialog could run or
 * zenity failed; a cancel, an empty answer or a refused replacement leave it untouched.
 */
#include "os/SaveDialog.hpp"

#include <sys/stat.h>

#include <utility>

#include "os/posix/ChildProcess.hpp"

namespace MivoOs {

namespace {

// zenity answers 0 with the chosen path, 1 when the user cancels or closes the dialog.
constexpr int kZenityCancelled = 1;

bool HasExtension(const std::string& path) {
    // Example: "dir/a.txt" gives nameStart 4 and dot 5, so true; ".bashrc" (dot 0) and "a." (dot
    // last) give false.
    const std::size_t nameStart = path.rfind('/') + 1; // npos + 1 == 0
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && dot > nameStart && dot + 1 < path.size();
}

bool Exists(const std::string& path) {
    struct stat info;
    // lstat, so a link counts as existing even when it leads nowhere.
    return ::lstat(path.c_str(), &info) == 0;
}

void Tell(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
}

// The dialog confirmed the name as typed; the name it gets with the extension is asked about here,
// as a dialog that adds the extension itself would ask.
bool ConfirmReplace(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const ChildOutcome answer =
        RunChildProgram({"zenity", "--question", "--no-markup",
                         "--text=\"" + name + "\" already exists. Do you want to replace it?"});
    // A zenity that cannot start, or any answer but OK, keeps the existing file.
    return answer.started && answer.exitCode == 0;
}

} // namespace

std::optional<std::string> ShowSaveDialog(const SaveDialogRequest& request, std::string* whyNotShown) {
    if (!HasDisplay()) {
        Tell(whyNotShown, "no display");
        return std::nullopt;
    }
    std::vector<std::string> argv = {"zenity", "--file-selection", "--save"};
    if (request.promptOverwrite) argv.push_back("--confirm-overwrite");
    argv.push_back("--filename=" + request.defaultName);
    for (const SaveDialogFilter& filter : request.filters)
        argv.push_back("--file-filter=" + filter.label + " | " + filter.pattern);

    const ChildOutcome outcome = RunChildProgram(argv);
    if (!outcome.started) {
        Tell(whyNotShown, "zenity not found");
        return std::nullopt;
    }
    if (outcome.exitCode != 0) {
        if (outcome.exitCode != kZenityCancelled)
            Tell(whyNotShown, "zenity ended with status " + std::to_string(outcome.exitCode));
        return std::nullopt;
    }

    std::string path = outcome.output;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) return std::nullopt;
    if (!request.defaultExtension.empty() && !HasExtension(path)) {
        // "a." becomes "a.png", not "a..png".
        if (path.back() != '.') path += '.';
        path += request.defaultExtension;
        // zenity confirmed only the typed name, so the extended name is asked about here.
        if (request.promptOverwrite && Exists(path) && !ConfirmReplace(path)) return std::nullopt;
    }
    return path;
}

} // namespace MivoOs
