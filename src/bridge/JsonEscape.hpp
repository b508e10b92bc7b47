#pragma once
// Text handed to the page is written into scripts as double-quoted JSON string literals.

#include <string>
#include <string_view>

#include "GS/UniString.hpp"

// The complete literal, quotes included: tab, line feed, carriage return, the double quote and the
// backslash get their short escapes, every other byte below 0x20 becomes \u00xx, all other bytes
// (0x7F and multi-byte UTF-8 included) pass unchanged.
GS::UniString EscapeJsonString(const GS::UniString& text);

// The same literal appended to `out`, for callers that assemble a larger text around it.
void AppendJsonStringLiteral(std::string& out, std::string_view utf8);

// Turns `text` into prefix + its literal + suffix inside its own buffer, when the buffer's capacity
// holds the result (a reply received with room to spare): no new memory is touched. False, with
// `text` unchanged, when it does not fit.
bool WrapJsonStringLiteralInPlace(std::string& text, std::string_view prefix, std::string_view suffix);
