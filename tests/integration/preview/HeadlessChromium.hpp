#pragma once
// Debian's chromium in headless mode, for tests of pages that need a real layout engine: a page is
// loaded from a file, its scripts run to the end in virtual time, and the resulting DOM (or a
// screenshot) comes back. Every run has its own profile in the caller's folder, and the flags keep the
// browser off the network (it would otherwise reach out for updates, sync and the like).

#include <map>
#include <string>
#include <vector>

namespace MivoTest {

struct ChromiumRun {
    bool started = false; // false: chromium is not installed or could not be started
    int exitCode = -1;
    bool timedOut = false;
    std::string out;   // standard output (--dump-dom prints the DOM there)
    std::string error; // why it did not run, in words, for the test's message
};

// The chromium program on PATH, or empty.
std::string FindChromium();

// Runs chromium on the file `page` with these extra arguments (after the fixed ones), its profile and
// its logs in `folder`; waits at most `timeoutSeconds`.
ChromiumRun RunChromium(const std::string& folder, const std::string& page,
                        const std::vector<std::string>& extra, int timeoutSeconds = 90);

// The DOM after the page's scripts ran, for up to `virtualMs` of virtual time.
ChromiumRun DumpDom(const std::string& folder, const std::string& page, int virtualMs = 5000);

// "key=value" lines that a page wrote into its <pre id="out">, read from a dumped DOM.
std::map<std::string, std::string> ReadOutLines(const std::string& dom);

} // namespace MivoTest
