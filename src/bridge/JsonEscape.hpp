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
