/*
 * Runs a helper program through posix_spawnp, with standard output on a pipe and standard input on
 * /dev/null, collects that output up to a byte limit, then reaps the child. Both public runners
 * share this path; the environment variant first builds a pointer list without the inherited
 * entries the changes name, then appends the changes.
 */
#include "os/posix/ChildProcess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace MivoOs {
namespace {

// Owns the spawn file actions; ready records whether init succeeded, so destroy runs only then and
// a failed init makes the spawn refused.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    bool ready = false;
    SpawnActions() { ready = ::posix_spawn_file_actions_init(&actions) == 0; }
    ~SpawnActions() {
        if (ready) ::posix_spawn_file_actions_destroy(&actions);
    }
};

void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

ChildOutcome RunWithEnvironment(const std::vector<std::string>& argv, char* const* environment,
                                std::size_t outputLimit) {
    ChildOutcome outcome;
    // An empty argv or an empty program name returns started false before any pipe is opened.
    if (argv.empty() || argv.front().empty()) return outcome;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow argv's strings for the duration of the call; the trailing null ends the
    // list as exec expects.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child, except where dup2 places the write end onto
    // its standard output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;

    SpawnActions spawn;
    // The child's standard output is the pipe's write end; its input is empty so it cannot wait for a
    // person typing into the host's terminal. Other descriptors of ours are close-on-exec.
    const bool arranged =
        spawn.ready && ::posix_spawn_file_actions_adddup2(&spawn.actions, pipeFds[1], STDOUT_FILENO) == 0 &&
        ::posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
    pid_t pid = 0;
    if (!arranged || ::posix_spawnp(&pid, args[0], &spawn.actions, nullptr, args.data(), environment) != 0) {
        CloseQuietly(pipeFds[0]);
        CloseQuietly(pipeFds[1]);
        return outcome;
    }
    // The parent drops its write end so that read sees end of file once the child, and anything it
    // started, closes theirs.
    CloseQuietly(pipeFds[1]);
    outcome.started = true;

    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Past the limit the output is drained and dropped, so the child never blocks on a full pipe.
        const std::size_t room = outputLimit - std::min(outputLimit, outcome.output.size());
        outcome.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    CloseQuietly(pipeFds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A waitpid error other than EINTR returns with started true but exitCode still -1.
        if (errno != EINTR) return outcome;
    }
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool SameName(const char* entry, const std::string& change) {
    const std::size_t nameLength = change.find('=');
    // Comparing through the '=' matches whole names only: a change PATH=x replaces PATH=... but
    // not PATHS=...; a change without '=' matches nothing.
    return nameLength != std::string::npos && std::strncmp(entry, change.c_str(), nameLength + 1) == 0;
}

} // namespace

ChildOutcome RunChildProgram(const std::vector<std::string>& argv, std::size_t outputLimit) {
    return RunWithEnvironment(argv, environ, outputLimit);
}

ChildOutcome RunChildProgramWithEnvironment(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& environmentChanges,
                                            std::size_t outputLimit) {
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const bool replaced =
            std::any_of(environmentChanges.begin(), environmentChanges.end(),
                        [entry](const std::string& change) { return SameName(*entry, change); });
        if (!replaced) environment.push_back(*entry);
    }
    for (const std::string& change : environmentChanges)
        if (change.find('=') != std::string::npos) environment.push_back(const_cast<char*>(change.c_str()));
    environment.push_back(nullptr);
    return RunWithEnvironment(argv, environment.data(), outputLimit);
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

} // namespace MivoOs
