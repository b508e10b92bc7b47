#include "core/Utf8Text.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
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

#if defined(__SSSE3__)
// Whole blocks of 16 bytes checked at once with three table look-ups per byte (the method of Keiser and
// Lemire, "Validating UTF-8 in less than one instruction per byte"): for each byte, its high nibble,
// the previous byte's high and low nibbles each select the faults that pair could have; a fault is
// real when all three agree. The third and fourth bytes of a character are told apart by the two and
// three bytes before them.
constexpr unsigned char kTooShort = 1 << 0;     // a lead or ASCII byte where a continuation must come
constexpr unsigned char kTooLong = 1 << 1;      // a continuation after an ASCII byte
constexpr unsigned char kOverlong3 = 1 << 2;    // E0 80..9F
constexpr unsigned char kTooLarge = 1 << 3;     // F4 90.., F5..FF
constexpr unsigned char kSurrogate = 1 << 4;    // ED A0..BF
constexpr unsigned char kOverlong2 = 1 << 5;    // C0, C1
constexpr unsigned char kTooLarge1000 = 1 << 6; // F5..FF 80..8F (shares its bit with F0 80..8F)
constexpr unsigned char kOverlong4 = 1 << 6;    // F0 80..8F
constexpr unsigned char kTwoContinuations = 1 << 7;
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoContinuations;

inline __m128i Table(const unsigned char (&t)[16]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
}

// Nonzero bytes where `input` (with the 16 bytes before it in `previous`) is not UTF-8.
inline __m128i BlockFaults(__m128i input, __m128i previous) {
    static const unsigned char firstHigh[16] = {kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTwoContinuations,
                                                kTwoContinuations,
                                                kTwoContinuations,
                                                kTwoContinuations,
                                                kTooShort | kOverlong2,
                                                kTooShort,
                                                kTooShort | kOverlong3 | kSurrogate,
                                                kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    static const unsigned char firstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                               kCarry | kOverlong2,
                                               kCarry,
                                               kCarry,
                                               kCarry | kTooLarge,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000};
    static const unsigned char secondHigh[16] = {
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
        kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
        kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
        kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort};
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i faults = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(Table(firstHigh), _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                      _mm_shuffle_epi8(Table(firstLow), _mm_and_si128(prev1, nibble))),
        _mm_shuffle_epi8(Table(secondHigh), _mm_and_si128(_mm_srli_epi16(input, 4), nibble)));
    // Only 111_____ two bytes back and 1111____ three bytes back demand a continuation here.
    const __m128i third =
        _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), _mm_set1_epi8(char(0xE0 - 0x80)));
    const __m128i fourth =
        _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), _mm_set1_epi8(char(0xF0 - 0x80)));
    const __m128i expected = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80)));
    return _mm_xor_si128(expected, faults);
}

// Nonzero when the block ends inside a character (its last three bytes start one too long for them).
inline __m128i EndsInside(__m128i input) {
    static const unsigned char limits[16] = {255, 255, 255, 255, 255, 255,      255,      255,
                                             255, 255, 255, 255, 255, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
    return _mm_subs_epu8(input, Table(limits));
}

inline bool Any(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}

// How far the text is certainly UTF-8 in whole blocks; the rest, and the exact place of a fault, is
// left to the byte-by-byte reading, which starts at the character that holds the answer's position.
std::size_t ValidBlocks(const unsigned char* s, std::size_t length) {
    std::size_t i = 0;
    __m128i previous = _mm_setzero_si128();
    __m128i cutShort = _mm_setzero_si128();
    while (i + 16 <= length) {
        // Runs of plain ASCII (Base64 is nothing else), 64 bytes at a time.
        if (i + 64 <= length && !Any(cutShort)) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
                previous = d;
                i += 64;
                continue;
            }
        }
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const bool ascii = _mm_movemask_epi8(input) == 0;
        // ASCII needs no look-up, only a check that no character was left unfinished before it.
        if (ascii ? Any(cutShort) : Any(BlockFaults(input, previous))) break;
        cutShort = ascii ? _mm_setzero_si128() : EndsInside(input);
        previous = input;
        i += 16;
    }
    // Back to the start of the character that may run into position i.
    for (std::size_t k = 1; k <= 3 && k <= i; ++k) {
        const unsigned char c = s[i - k];
        if ((c & 0xC0) == 0x80) continue;
        return c >= 0xC0 ? i - k : i;
    }
    return i;
}
#endif

} // namespace

std::size_t ValidPrefixLength(const char* bytes, std::size_t length) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
#if defined(__SSSE3__)
    i = ValidBlocks(s, length);
#endif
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
