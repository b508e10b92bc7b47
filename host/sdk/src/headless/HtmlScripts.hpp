#pragma once
// The parts of an HTML document a script-only browser uses: its <script> elements in document order
// and its title. No DOM is built.

#include <string>
#include <vector>

namespace DG::Headless {

struct PageScript {
    std::string source; // the inline text (empty when `src` is set)
    std::string src;    // the src attribute, as written
    int line = 1;       // line of the script's text in the document, for error messages
};

// Classic scripts only: elements whose type is absent, empty or a JavaScript type. Scripts inside
// HTML comments are skipped.
std::vector<PageScript> ExtractScripts(const std::string& html);
std::string ExtractTitle(const std::string& html);

} // namespace DG::Headless
