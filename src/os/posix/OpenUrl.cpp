#include "os/OpenUrl.hpp"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace MivoOs {

bool OpenInBrowser(const std::string& url) {
    // xdg-open takes a leading "-" as an option and has no "--" to stop that.
    if (url.empty() || url.front() == '-') return false;

    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {&program[0], &argument[0], nullptr};
    pid_t pid = 0;
    // No shell: the URL is one argument, whatever characters it holds.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;

    // Not waited for here; a detached thread reaps the opener when it exits, so none is left as a
    // zombie. xdg-open hands the URL over and ends, so the thread is short-lived.
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the opener runs all the same and is reaped when this process ends.
    }
    return true;
}

} // namespace MivoOs
