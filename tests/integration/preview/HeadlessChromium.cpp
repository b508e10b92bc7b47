/*
 * Finds chromium on PATH and runs it once per call under timeout(1). Each run gets a profile,
 * caches and settings inside the caller's folder, reads standard input from /dev/null, and writes
 * its output and errors to files in that folder. RunChromium turns the exit status into started,
 * timedOut and a readable error. DumpDom adds the flags that print the DOM after a virtual-time
 * budget. ReadOutLines pulls key=value pairs from a <pre id="out"> in that DOM. The caller's
 * folder must already exist, since the output files are opened in it.
 */
#include "HeadlessChromium.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "TestSupport.hpp"

extern char** environ;

namespace MivoTest {

std::string FindChromium() {
    const char* path = std::getenv("PATH");
    // With PATH unset, /usr/bin:/bin is searched. An empty entry means the current directory, so
    // PATH=:/usr/bin tries ./chromium before /usr/bin/chromium.
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/chromium";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

ChromiumRun RunChromium(const std::string& folder, const std::string& page,
                        const std::vector<std::string>& extra, int timeoutSeconds) {
    ChromiumRun run;
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        run.error = "Debian's chromium is not on PATH (scripts/setup installs the package \"chromium\")";
        return run;
    }
    // timeout sends TERM after timeoutSeconds and KILL 5 seconds later if chromium is still
    // running. chromium is passed as a full path, while timeout itself is found by posix_spawnp's
    // PATH search.
    std::vector<std::string> args = {
        "timeout", "-k", "5", std::to_string(timeoutSeconds), chromium,
        // The page is a local file of the test: no sandbox needed (and
        // root cannot have one).
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-extensions", "--mute-audio", "--hide-scrollbars",
        // Lets a file page reach into the frames of file pages beside it.
        "--allow-file-access-from-files", "--user-data-dir=" + folder + "/profile"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("file://" + page);

    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its own caches and settings in the test's folder, not the user's.
    std::vector<std::string> envStrings;
    // Inherited XDG_CACHE_HOME and XDG_CONFIG_HOME are dropped so that the two added below are the
    // only ones chromium sees.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CACHE_HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
        envStrings.push_back(entry);
    }
    envStrings.push_back("XDG_CACHE_HOME=" + folder + "/cache");
    envStrings.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string outPath = folder + "/chromium.out", errPath = folder + "/chromium.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.error = "could not start chromium through timeout(1)";
        return run;
    }
    int status = 0;
    // Retries waitpid when a signal interrupts it. Otherwise status could be read before the child
    // has ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A run ended by a signal has no exit code and counts as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // timeout(1) exits with 124 when the time ran out and 137 (128 + 9) when KILL was needed. 126
    // and 127 mean the command could not be run or was not found.
    run.timedOut = run.exitCode == 124 || run.exitCode == 137;
    run.started = run.exitCode != 126 && run.exitCode != 127;
    run.out = ReadFile(outPath);
    if (!run.started) run.error = "chromium could not be run (exit " + std::to_string(run.exitCode) + ")";
    if (run.timedOut) run.error = "chromium did not finish within " + std::to_string(timeoutSeconds) + " s";
    // Any failure gets the last 2000 bytes of standard error appended. A plain nonzero exit reads,
    // for example, "chromium exit 1; its last messages: …".
    if (!run.error.empty() || run.exitCode != 0) {
        const std::string err = ReadFile(errPath);
        run.error += (run.error.empty() ? "chromium exit " + std::to_string(run.exitCode) : std::string()) +
                     "; its last messages: " + err.substr(err.size() > 2000 ? err.size() - 2000 : 0);
    }
    return run;
}

ChromiumRun DumpDom(const std::string& folder, const std::string& page, int virtualMs) {
    return RunChromium(folder, page, {"--virtual-time-budget=" + std::to_string(virtualMs), "--dump-dom"});
}

std::map<std::string, std::string> ReadOutLines(const std::string& dom) {
    std::map<std::string, std::string> lines;
    const std::string open = "<pre id=\"out\">";
    const std::size_t start = dom.find(open);
    if (start == std::string::npos) return lines;
    // If there is no closing </pre>, end is npos, and the length passed to substr then covers the
    // rest of the DOM.
    const std::size_t end = dom.find("</pre>", start);
    std::istringstream in(dom.substr(start + open.size(), end - start - open.size()));
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        // Lines without '=' are skipped, so the harness's initial "not run" yields an empty map. A
        // repeated key keeps its last value, and a value may itself contain '='.
        if (eq != std::string::npos) lines[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lines;
}

} // namespace MivoTest
