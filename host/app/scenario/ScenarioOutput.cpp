/*
 * Prints each page event and each new debug-log line as it happens, and keeps the full texts in
 * vectors for the scenario. PagePrinter receives observer callbacks from the host's browser
 * controls, tags each line with the palette's title, and records scripts, loads, refusals and
 * errors. LogFollower is polled: it reads whatever the log file has grown by since its saved
 * offset and prints only lines that end in a newline, carrying an unfinished tail over to the next
 * poll.
 */
#include "scenario/ScenarioOutput.hpp"

#include <sys/stat.h>

#include "DG/Dialog.hpp"

namespace MivoScenario {

// Text at or under the limit comes back unchanged; otherwise the cut steps back over UTF-8
// continuation bytes (10xxxxxx) so no character is split. Example: for "abc" plus a two-byte
// character plus "xyz" (8 bytes), limit 4 puts byte 4 on a continuation byte, so the cut moves to
// 3 and the result is "abc... (8 bytes)".
std::string Shorten(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

// A browser with no panel, or with an untitled one, gets an empty prefix, so its lines carry no
// location.
std::string PagePrinter::Where(DG::BrowserBase& browser) const {
    // Palettes are told apart by title, which is what a person at the host sees.
    if (DG::Panel* panel = browser.GetPanel()) {
        if (!panel->GetTitle().IsEmpty()) return "[" + panel->GetTitle().Utf8() + "] ";
    }
    return std::string();
}

void PagePrinter::ScriptRun(DG::BrowserBase& browser, const std::string& script) {
    // Kept for page.calls(); a long scenario of multi-megabyte answers should not hold them all.
    constexpr std::size_t kKeptBytes = 1u << 20;
    // Only scripts over 1 MiB go through Shorten here, so a kept copy may end in the size suffix;
    // the printed copy uses the default 240-byte limit.
    scripts.push_back(script.size() <= kKeptBytes ? script : Shorten(script, kKeptBytes));
    std::fprintf(out, "  page call %s%s\n", Where(browser).c_str(), Shorten(script).c_str());
}

void PagePrinter::PageLoaded(DG::BrowserBase& browser, const std::string& url, bool failed) {
    loads.push_back(url);
    std::fprintf(out, "  page %sloaded %s%s\n", Where(browser).c_str(), url.c_str(),
                 failed ? " (load failed)" : "");
}

void PagePrinter::NavigationRefused(DG::BrowserBase& browser, const std::string& url) {
    refused.push_back(url);
    std::fprintf(out, "  page %snavigation refused: %s\n", Where(browser).c_str(), url.c_str());
}

void PagePrinter::ObjectCalled(DG::BrowserBase& browser, const std::string& object,
                               const std::string& function, const std::string& arguments) {
    // An argument text of exactly "null" prints as empty parentheses.
    std::fprintf(out, "  bridge call %s%s.%s(%s)\n", Where(browser).c_str(), object.c_str(), function.c_str(),
                 arguments == "null" ? "" : Shorten(arguments).c_str());
}

void PagePrinter::ObjectCallFailed(DG::BrowserBase& browser, const std::string& function,
                                   const std::string& what) {
    std::fprintf(out, "  bridge call %s%s raised: %s\n", Where(browser).c_str(), function.c_str(),
                 what.c_str());
}

void PagePrinter::Console(DG::BrowserBase& browser, const std::string& text) {
    std::fprintf(out, "  console %s%s\n", Where(browser).c_str(), Shorten(text).c_str());
}

void PagePrinter::PageError(DG::BrowserBase& browser, const std::string& text) {
    errors.push_back(text);
    // Errors print with a longer 600-byte limit, and each error text is kept in full in errors.
    std::fprintf(out, "  page error %s%s\n", Where(browser).c_str(), Shorten(text, 600).c_str());
}

void LogFollower::Poll() {
    struct stat info;
    // A missing log file is not an error; polling just waits until it appears.
    if (::stat(path.c_str(), &info) != 0) return;
    // A file smaller than the read offset was truncated or replaced, so reading restarts at its
    // beginning and any unfinished line from the old file is dropped.
    if (info.st_size < offset) { // the log was started afresh
        offset = 0;
        partial.clear();
    }
    if (info.st_size == offset) return;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    // Reads from the saved offset to the current end in 64 KiB chunks, so each poll sees only the
    // bytes appended since the last one.
    std::fseek(file, offset, SEEK_SET);
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        partial.append(buffer, n);
        offset += static_cast<long>(n);
    }
    std::fclose(file);
    std::size_t start = 0;
    // Splits on '\n' and strips a trailing '\r' so CRLF logs print the same. Bytes after the last
    // newline stay in partial: "a\nb" prints "a" and keeps "b", and a later "c\n" completes "bc".
    for (std::size_t nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n', start)) {
        std::string line = partial.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::fprintf(out, "  log %s\n", Shorten(line, 400).c_str());
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    partial.erase(0, start);
}

} // namespace MivoScenario
