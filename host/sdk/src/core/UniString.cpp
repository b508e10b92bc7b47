#include "GS/UniString.hpp"

#include <cstring>

#include "core/Utf8Text.hpp"

namespace GS {

// Bytes become text as UTF-8, each invalid part as U+FFFD: a host string only ever holds Unicode text,
// so whatever it is handed to (the page's script engine, a JSON writer, a wide-text interface) can
// rely on that. Valid text, the usual case, is taken over as it is.
UniString::UniString(const char* utf8) : UniString(std::string_view(utf8 != nullptr ? utf8 : "")) {}
UniString::UniString(const char* utf8, std::size_t byteCount)
    : UniString(std::string_view(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? byteCount : 0)) {}
UniString::UniString(std::string_view utf8) {
    Utf8::AppendRepaired(text, utf8.data(), utf8.size());
}
UniString::UniString(const std::string& utf8) : UniString(std::string_view(utf8)) {}
UniString::UniString(std::string&& utf8) : text(std::move(utf8)) {
    Utf8::Repair(text);
}

std::string UniString::ReleaseUtf8() noexcept {
    std::string out = std::move(text);
    text.clear();
    return out;
}

std::size_t UniString::GetLength() const {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units; // a lead byte (or a stray byte) starts a character
        if (c >= 0xF0) ++units;          // outside the basic plane: a surrogate pair
    }
    return units;
}

bool UniString::BeginsWith(const UniString& prefix) const {
    return text.size() >= prefix.text.size() && text.compare(0, prefix.text.size(), prefix.text) == 0;
}

bool UniString::EndsWith(const UniString& suffix) const {
    return text.size() >= suffix.text.size() &&
           text.compare(text.size() - suffix.text.size(), suffix.text.size(), suffix.text) == 0;
}

namespace {

// Simple lower-case mapping for the scripts the host's users write in most: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic capitals.
char32_t LowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x130) return U'i'; // dotted capital I
    if (c >= 0x100 && c <= 0x137 && (c % 2) == 0) return c + 1;
    if (c >= 0x139 && c <= 0x148 && (c % 2) == 1) return c + 1;
    if (c >= 0x14A && c <= 0x177 && (c % 2) == 0) return c + 1;
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E && (c % 2) == 1) return c + 1;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
    if (c == 0x386) return 0x3AC; // Greek capitals with tonos
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

UniString UniString::ToLowerCase() const {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            ++i;
            continue;
        }
        // Only two-byte sequences have mappings here; everything else is copied as it is.
        if ((c & 0xE0) == 0xC0 && i + 1 < n && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const char32_t cp = (char32_t(c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            if (cp >= 0x80) {
                AppendUtf8(out, LowerCodePoint(cp));
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
        ++i;
    }
    return UniString(std::move(out));
}

UniString& UniString::Append(const UniString& other) {
    text += other.text;
    return *this;
}

// Two valid texts joined are valid, so only what is added needs a look.
UniString& UniString::Append(const char* utf8, std::size_t byteCount) {
    if (utf8 != nullptr) Utf8::AppendRepaired(text, utf8, byteCount);
    return *this;
}

UniString& UniString::operator+=(const char* utf8) {
    if (utf8 != nullptr) Utf8::AppendRepaired(text, utf8, std::strlen(utf8));
    return *this;
}

bool UniString::operator==(const char* utf8) const {
    return utf8 != nullptr ? text == utf8 : text.empty();
}

UniString operator+(const UniString& a, const UniString& b) {
    UniString r(a);
    return r += b;
}
UniString operator+(UniString&& a, const UniString& b) {
    return std::move(a += b);
}
UniString operator+(const UniString& a, const char* b) {
    UniString r(a);
    return r += b;
}
UniString operator+(UniString&& a, const char* b) {
    return std::move(a += b);
}
UniString operator+(const char* a, const UniString& b) {
    UniString r(a);
    return r += b;
}

} // namespace GS
