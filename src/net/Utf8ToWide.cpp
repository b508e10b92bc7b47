/*
 * Decodes UTF-8 into UTF-16 one code point at a time, emitting U+FFFD for each invalid lead byte
 * or each truncated or broken sequence.
 */
#include "net/MivoHttp.hpp"

namespace {
constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

std::u16string Utf8ToWide(const std::string& utf8) {
    std::u16string wide;
    if (utf8.empty()) return wide;
    // The UTF-16 length never exceeds the byte count: a 4-byte sequence yields two units.
    wide.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            wide += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, which rules out overlong forms,
        // surrogates and values above U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        // Stray continuation bytes, C0, C1 and F5..FF land here and are replaced one per byte.
        if (length == 0) {
            wide += kReplacement;
            ++i;
            continue;
        }
        size_t taken = 1;
        for (; taken < length && i + taken < n; ++taken) {
            const unsigned char next = s[i + taken];
            if (taken == 1 ? (next < low || next > high) : !IsContinuation(next)) break;
            code = (code << 6) | (next & 0x3F);
        }
        // E2 82 41 stops at 41, emits one U+FFFD, and advances two bytes so that 41 is read next
        // as 'A'.
        if (taken < length) {
            wide += kReplacement; // the maximal invalid part is replaced once
            i += taken;
            continue;
        }
        // U+1F600 gives 0xF600 after the subtraction, so the pair is D83D then DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (code >> 10));
            wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<char16_t>(code);
        }
        i += length;
    }
    return wide;
}
