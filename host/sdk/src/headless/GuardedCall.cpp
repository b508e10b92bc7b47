#include "headless/GuardedCall.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DG::Headless {

namespace {

bool IsIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool IsIdentifierPart(char c) {
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool Consume(std::string_view& text, std::string_view expected) {
    if (text.substr(0, expected.size()) != expected) return false;
    text.remove_prefix(expected.size());
    return true;
}

std::string_view Identifier(std::string_view& text) {
    if (text.empty() || !IsIdentifierStart(text[0])) return std::string_view();
    std::size_t n = 1;
    while (n < text.size() && IsIdentifierPart(text[n]))
        ++n;
    const std::string_view name = text.substr(0, n);
    text.remove_prefix(n);
    return name;
}

// Bytes that end a plain stretch of a literal: the quote, the backslash, controls, non-ASCII.
inline bool IsSpecial(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

// Length of the leading stretch of plain ASCII.
std::size_t PlainLength(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed compare: bytes from 0x80 up are negative, so "less than space" also finds them.
        const __m128i special =
            _mm_or_si128(_mm_cmplt_epi8(block, space),
                         _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (i < n && !IsSpecial(static_cast<unsigned char>(p[i])))
        ++i;
    return i;
}

// Length of the valid UTF-8 sequence starting at p (a byte from 0x80 up), or 0.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    auto continuation = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0; // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (c == 0xF4 && p[1] >= 0x90) return 0; // beyond U+10FFFF
        return 4;
    }
    return 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, std::uint32_t unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// One escape after the backslash at text[0]: appends its character and consumes it; false for an
// escape that is not JSON's or that names half a surrogate pair.
bool DecodeEscape(std::string_view& text, std::string& out) {
    if (text.size() < 2) return false;
    static const char kKinds[] = "\"\\/bfnrt";
    static const char kValues[] = "\"\\/\b\f\n\r\t";
    const char kind = text[1];
    const char* simple = kind != '\0' ? std::strchr(kKinds, kind) : nullptr;
    if (simple != nullptr) {
        out += kValues[simple - kKinds];
        text.remove_prefix(2);
        return true;
    }
    if (kind != 'u' || text.size() < 6) return false;
    std::uint32_t unit = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return false;
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) return false; // pairs are left to the engine
    AppendUtf8(out, unit);
    text.remove_prefix(6);
    return true;
}

// Reads one literal from text[0] == '"'. Its text is a view into the script when it has no escape,
// else decoded into a new entry of `call.decoded`.
bool Literal(std::string_view& text, GuardedCall& call) {
    if (!Consume(text, "\"")) return false;
    std::string decoded;
    bool escaped = false;
    std::size_t start = 0; // of the stretch not yet copied into `decoded`
    std::size_t i = 0;
    for (;;) {
        i += PlainLength(text.data() + i, text.size() - i);
        if (i >= text.size()) return false; // no closing quote
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') break;
        if (c < 0x20) return false;
        if (c >= 0x80) {
            const std::size_t length =
                Utf8SequenceLength(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i);
            if (length == 0) return false;
            i += length;
            continue;
        }
        // A backslash.
        if (!escaped) {
            decoded.swap(call.reusable);
            decoded.clear();
            decoded.reserve(text.size() - i); // the most the rest can decode to
        }
        escaped = true;
        decoded.append(text.data() + start, i - start);
        std::string_view rest = text.substr(i);
        if (!DecodeEscape(rest, decoded)) return false;
        i = text.size() - rest.size();
        start = i;
    }
    if (escaped) {
        decoded.append(text.data() + start, i - start);
        call.decoded.push_back(std::move(decoded));
        call.arguments.push_back(call.decoded.back());
    } else {
        call.arguments.push_back(text.substr(0, i));
    }
    text.remove_prefix(i + 1);
    return true;
}

} // namespace

bool ParseGuardedCall(std::string_view script, GuardedCall& call) {
    std::string reusable = std::move(call.reusable);
    call = GuardedCall();
    call.reusable = std::move(reusable);
    std::string_view text = script;
    if (!Consume(text, "if(typeof ")) return false;
    const std::string_view name = Identifier(text);
    if (name.empty() || !Consume(text, "==='function')") || !Consume(text, name) || !Consume(text, "("))
        return false;
    if (!Consume(text, ")")) {
        for (;;) {
            if (!Literal(text, call)) return false;
            if (Consume(text, ")")) break;
            if (!Consume(text, ",")) return false;
        }
    }
    if (!text.empty()) return false;
    call.function = std::string(name);
    return true;
}

} // namespace DG::Headless
