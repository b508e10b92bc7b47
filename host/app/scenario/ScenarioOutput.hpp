#pragma once
// What the scenario runner prints as it happens: scripts the add-on runs in its pages, calls the page
// makes to the add-on, page loads, refusals, console output and errors, and every new line of the
// add-on's debug log. Long texts are shortened for the terminal; the full texts stay available to
// the scenario.

#include <cstdio>
#include <string>
#include <vector>

#include "DG/HostControl.hpp"

namespace MivoScenario {

// Shortens `text` to about `limit` bytes (on a UTF-8 boundary), telling how long it was.
std::string Shorten(const std::string& text, std::size_t limit = 240);

class PagePrinter : public DG::Host::PageObserver {
public:
    explicit PagePrinter(std::FILE* out) : out(out) {}

    void ScriptRun(DG::BrowserBase& browser, const std::string& script) override;
    void PageLoaded(DG::BrowserBase& browser, const std::string& url, bool failed) override;
    void NavigationRefused(DG::BrowserBase& browser, const std::string& url) override;
    void ObjectCalled(DG::BrowserBase& browser, const std::string& object, const std::string& function,
                      const std::string& arguments) override;
    void ObjectCallFailed(DG::BrowserBase& browser, const std::string& function,
                          const std::string& what) override;
    void Console(DG::BrowserBase& browser, const std::string& text) override;
    void PageError(DG::BrowserBase& browser, const std::string& text) override;

    // Everything the add-on ran in its pages, in order (each cut at 1 MiB).
    std::vector<std::string> scripts;
    std::vector<std::string> loads;
    std::vector<std::string> refused;
    std::vector<std::string> errors;

private:
    std::string Where(DG::BrowserBase& browser) const;
    std::FILE* out;
};

// Follows the add-on's debug log file and prints each complete new line.
class LogFollower {
public:
    LogFollower(std::string path, std::FILE* out) : path(std::move(path)), out(out) {}
    void Poll();
    const std::vector<std::string>& Lines() const { return lines; }
    const std::string& Path() const { return path; }

private:
    std::string path;
    std::FILE* out;
    long offset = 0;
    std::string partial;
    std::vector<std::string> lines;
};

} // namespace MivoScenario
