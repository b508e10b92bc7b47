#include "os/OpenUrl.hpp"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <string>

namespace MivoOs {

namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::wstring Wide(const std::string& utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
    return wide;
}

} // namespace

bool OpenInBrowser(const std::string& url) {
    if (url.empty() || url.front() == '-') return false;
    // The ANSI call for the usual all-ASCII address; an address with other characters goes as UTF-16,
    // since the ANSI code page would read its UTF-8 bytes as other characters and open another address.
    const HINSTANCE result =
        IsAscii(url) ? ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL)
                     : ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace MivoOs
