/*
 * Checks on request pieces. A method must be a non-empty run of HTTP token characters. Any text
 * can be scanned for control bytes, with tab optionally allowed.
 */
#include "os/HttpsRequestChecks.hpp"

#include <algorithm>

namespace MivoOs {

namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Or-ing 0x20 folds upper-case ASCII onto lower case, so one range test covers both: 'G'
    // (0x47) becomes 'g' (0x67).
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

bool IsHttpMethod(std::string_view method) {
    return !method.empty() && std::all_of(method.begin(), method.end(),
                                          [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

bool HasControlChar(std::string_view text, bool allowTab) {
    return std::any_of(text.begin(), text.end(), [allowTab](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && !(allowTab && c == '\t')) || c == 0x7F;
    });
}

} // namespace MivoOs
