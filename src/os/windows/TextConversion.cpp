/*
 * Each conversion makes two passes through the system: one to measure the result, one to fill it.
 * ANSI text always goes through UTF-16 on its way to or from UTF-8.
 */
#include "os/windows/TextConversion.hpp"

#include <windows.h>

namespace MivoOs {

namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
    // An empty input returns at once, since the system calls fail on a zero length.
    if (text.empty()) return std::wstring();
    const int count =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measuring pass (count 0) gives an empty result instead of an error.
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], count);
    return wide;
}

std::string FromWide(UINT codePage, std::wstring_view wide) {
    if (wide.empty()) return std::string();
    const int count = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string text(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], count, nullptr,
                            nullptr);
    return text;
}

} // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
    return ToWide(CP_UTF8, utf8);
}
std::string Utf8FromWide(std::wstring_view wide) {
    return FromWide(CP_UTF8, wide);
}
std::string AnsiFromUtf8(std::string_view utf8) {
    // Two hops: the UTF-8 bytes C3 A9 become the single UTF-16 unit U+00E9, then one ANSI byte on
    // a code page that has that character.
    return FromWide(CP_ACP, ToWide(CP_UTF8, utf8));
}
std::string Utf8FromAnsi(std::string_view ansi) {
    return FromWide(CP_UTF8, ToWide(CP_ACP, ansi));
}

} // namespace MivoOs
