#pragma once
// Between UTF-8 and the system's UTF-16 and ANSI forms, for the interfaces that take them.

#include <string>
#include <string_view>

namespace MivoOs {

// UTF-8 to UTF-16 (code page 65001, flags 0: what is not UTF-8 becomes U+FFFD).
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
// The ANSI code page's bytes and back (characters it lacks become its default character).
std::string AnsiFromUtf8(std::string_view utf8);
std::string Utf8FromAnsi(std::string_view ansi);

} // namespace MivoOs
