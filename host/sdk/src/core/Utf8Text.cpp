#include "core/Utf8Text.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace GS::Utf8 {

namespace {

struct Sequence {
    std::size_t length; // bytes that belong to it: the whole character, or the maximal invalid part
    bool complete;      // a well-formed character
};

// The sequence that starts at s. The allowed range of the second byte rules out overlong forms,
// surrogates and values above U+10FFFF; later bytes only need to be continuation bytes.
inline Sequence ReadSequence(const unsigned char* s, std::size_t available) {
    const unsigned char lead = s[0];
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) return {1, true};
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false}; // a continuation byte, C0, C1 or F5..FF: never part of a character
    }
    std::size_t taken = 1;
    for (; taken < need && taken < available; ++taken) {
        const unsigned char next = s[taken];
        if (taken == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) break;
    }
    return {taken, taken == need};
}

// Skips plain ASCII from i on; multi-megabyte Base64 texts are nothing else.
inline std::size_t SkipAscii(const unsigned char* s, std::size_t i, std::size_t length) {
#if defined(__SSE2__)
    while (i + 64 <= length) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
        i += 64;
    }
    while (i + 16 <= length) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#else
    while (i + 8 <= length) {
        std::uint64_t word;
        std::memcpy(&word, s + i, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) break;
        i += 8;
    }
#endif
    while (i < length && s[i] < 0x80)
        ++i;
    return i;
}

} // namespace

std::size_t ValidPrefixLength(const char* bytes, std::size_t length) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (true) {
        i = SkipAscii(s, i, length);
        if (i >= length) return length;
        const Sequence sequence = ReadSequence(s + i, length - i);
        if (!sequence.complete) return i;
        i += sequence.length;
    }
}

std::size_t AppendRepaired(std::string& out, const char* bytes, std::size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t replaced = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t valid = ValidPrefixLength(bytes + i, length - i);
        out.append(bytes + i, valid);
        i += valid;
        if (i >= length) return replaced;
        out.append(kReplacement, sizeof kReplacement - 1);
        ++replaced;
        i += ReadSequence(s + i, length - i).length;
    }
}

std::size_t Repair(std::string& text) {
    const std::size_t valid = ValidPrefixLength(text.data(), text.size());
    if (valid == text.size()) return 0;
    std::string repaired;
    repaired.reserve(text.size() + 16);
    repaired.append(text, 0, valid);
    const std::size_t replaced = AppendRepaired(repaired, text.data() + valid, text.size() - valid);
    text.swap(repaired);
    return replaced;
}

} // namespace GS::Utf8
