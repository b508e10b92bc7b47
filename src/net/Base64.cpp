#include "net/Base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(MIVO_BASE64_SCALAR_ONLY)
#include <emmintrin.h>
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The decoder's fast path stores its bytes assuming a little-endian machine"
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kDataUrlMarker = "base64,";
constexpr std::uint8_t kNotInAlphabet = 0x80;
constexpr std::uint8_t kPadding = 0x81;

// Two output characters for every 12-bit value: the encoder's table.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (int v = 0; v < 4096; ++v) {
            chars[2 * v] = kAlphabet[v >> 6];
            chars[2 * v + 1] = kAlphabet[v & 63];
        }
    }
};
constexpr PairTable kPairs;

// The 6-bit value of each byte, kNotInAlphabet for the bytes to skip, kPadding for "=".
struct SextetTable {
    std::array<std::uint8_t, 256> values{};
    constexpr SextetTable() {
        for (int c = 0; c < 256; ++c)
            values[c] = kNotInAlphabet;
        for (int v = 0; v < 64; ++v)
            values[static_cast<unsigned char>(kAlphabet[v])] = static_cast<std::uint8_t>(v);
        values['='] = kPadding;
    }
};
constexpr SextetTable kSextets;

// For the decoder's fast path: each character's value already shifted to its place in a 24-bit group,
// one table per position in a quad. A byte outside the alphabet (or "=") sets bit 24 or above.
struct QuadTables {
    std::array<std::uint32_t, 256> position[4]{};
    constexpr QuadTables() {
        const SextetTable sextets;
        for (int c = 0; c < 256; ++c) {
            const std::uint8_t v = sextets.values[c];
            for (int p = 0; p < 4; ++p) {
                position[p][c] = v < 64 ? static_cast<std::uint32_t>(v) << (18 - 6 * p) : 0x01000000u;
            }
        }
    }
};
constexpr QuadTables kQuads;

// MIVO_BASE64_SCALAR_ONLY builds the portable code alone (the tests build it so on every machine).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(MIVO_BASE64_SCALAR_ONLY)
#define MIVO_BASE64_AVX2 1
#include <immintrin.h>

// AVX2 kernels for the long runs of plain alphabet text that images are, chosen at run time.
bool HasAvx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

// Encodes 24 bytes into 32 characters per step while at least 28 bytes are readable (each 128-bit
// half loads 16 bytes and uses 12). Returns how many input bytes it used; out advances by 4/3 of that.
__attribute__((target("avx2"))) std::size_t EncodeBlocksAvx2(const unsigned char* in, std::size_t length,
                                                             char* out) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    // Offsets from a 6-bit value to its character, by range: A-Z, a-z, 0-9, "+", "/".
    const __m256i offsets =
        _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, //
                         65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    std::size_t used = 0;
    while (length - used >= 28) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + used));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + used + 12));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        v = _mm256_shuffle_epi8(v, spread);
        // Move the four 6-bit fields of each 24-bit group into four bytes.
        const __m256i t0 = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)),
                                              _mm256_set1_epi32(0x04000040));
        const __m256i t1 = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)),
                                              _mm256_set1_epi32(0x01000010));
        const __m256i sextets = _mm256_or_si256(t0, t1);
        __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(sextets, _mm256_set1_epi8(25)));
        const __m256i chars = _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + used / 3 * 4), chars);
        used += 24;
    }
    return used;
}

// Decodes 32 alphabet characters into 24 bytes per step, stopping before the first block that holds
// anything else. Stores 32 bytes per step, so out needs 8 bytes of slack. Returns the characters used.
__attribute__((target("avx2"))) std::size_t DecodeBlocksAvx2(const unsigned char* in, std::size_t length,
                                                             unsigned char* out) {
    const __m256i lowNibbleClass = _mm256_setr_epi8(
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A, //
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highNibbleClass = _mm256_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, //
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, //
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, //
                                          2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t used = 0;
    while (length - used >= 32) {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + used));
        const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(chars, 4), slash);
        const __m256i low = _mm256_shuffle_epi8(lowNibbleClass, _mm256_and_si256(chars, slash));
        const __m256i high = _mm256_shuffle_epi8(highNibbleClass, highNibbles);
        if (!_mm256_testz_si256(low, high)) break; // a byte outside the alphabet (or "=")
        const __m256i isSlash = _mm256_cmpeq_epi8(chars, slash);
        const __m256i sextets =
            _mm256_add_epi8(chars, _mm256_shuffle_epi8(roll, _mm256_add_epi8(isSlash, highNibbles)));
        // Join four 6-bit values into 24 bits, then drop every fourth byte.
        const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + used / 4 * 3), bytes);
        used += 32;
    }
    return used;
}
#endif

// True when the comma at text[comma] ends a "base64," marker.
bool EndsDataUrlMarker(const unsigned char* text, const unsigned char* comma) {
    constexpr std::size_t kBeforeComma = kDataUrlMarker.size() - 1;
    return static_cast<std::size_t>(comma - text) >= kBeforeComma &&
           std::memcmp(comma - kBeforeComma, kDataUrlMarker.data(), kBeforeComma) == 0;
}

// The first "base64," in text at or after from. The comma is the rare byte (Base64 text has none), so
// the search goes from comma to comma.
std::size_t FindDataUrlMarker(std::string_view text, std::size_t from) {
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = from + kDataUrlMarker.size() - 1;
    while (at < text.size()) {
        const void* comma = std::memchr(begin + at, ',', text.size() - at);
        if (comma == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(comma) - begin);
        if (EndsDataUrlMarker(begin, begin + at)) return at + 1 - kDataUrlMarker.size();
        ++at;
    }
    return std::string_view::npos;
}

} // namespace

namespace {

// Writes the (length + 2) / 3 * 4 characters of the text to out.
void EncodeInto(const unsigned char* bytes, std::size_t length, char* out) {
    const unsigned char* in = bytes;
#if defined(MIVO_BASE64_AVX2)
    if (HasAvx2()) {
        const std::size_t used = EncodeBlocksAvx2(bytes, length, out);
        in += used;
        out += used / 3 * 4;
    }
#endif
    const unsigned char* const whole = bytes + length / 3 * 3;
    for (; in != whole; in += 3, out += 4) {
        const std::uint32_t group = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
        std::memcpy(out, &kPairs.chars[2 * (group >> 12)], 2);
        std::memcpy(out + 2, &kPairs.chars[2 * (group & 0xFFF)], 2);
    }
    const std::size_t rest = length - length / 3 * 3;
    if (rest != 0) {
        const std::uint32_t group = std::uint32_t(in[0]) << 16 | (rest == 2 ? std::uint32_t(in[1]) << 8 : 0);
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
    }
}

} // namespace

std::string Base64Encode(const unsigned char* bytes, std::size_t length) {
    std::string text;
    Base64EncodeAppend(bytes, length, text);
    return text;
}

void Base64EncodeAppend(const unsigned char* bytes, std::size_t length, std::string& text) {
    if (bytes == nullptr || length == 0) return;
    const std::size_t before = text.size();
    text.resize(before + (length + 2) / 3 * 4);
    EncodeInto(bytes, length, text.data() + before);
}

std::string Base64Encode(std::string_view bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    Base64DecodeAppend(text, bytes);
    return bytes;
}

std::size_t Base64DecodeAppend(std::string_view text, std::string& bytes) {
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = begin + text.size();
    // Room for every byte the text can give, plus slack for the fast paths' wide stores.
    const std::size_t before = bytes.size();
    bytes.resize(before + text.size() / 4 * 3 + 3 + 8);
    unsigned char* const first = reinterpret_cast<unsigned char*>(bytes.data()) + before;

    // One walk instead of a marker search followed by a walk: decoding starts at the first byte and
    // starts over after the first "base64,". The marker's comma is outside the alphabet, so the walk
    // looks at every comma before it stops; only a stop at "=" leaves the rest of the text to search.
    const unsigned char* in = begin;
    unsigned char* out = first;
    std::uint32_t pending = 0; // bits not yet emitted, at the low end
    int pendingCount = 0;
    bool markerFound = false;
    for (;;) {
        bool stoppedAtPadding = false;
        while (in != end) {
            // Whole quads of alphabet characters while no bits are pending: 4 characters, 3 bytes.
            if (pendingCount == 0) {
#if defined(MIVO_BASE64_AVX2)
                if (HasAvx2()) {
                    const std::size_t used = DecodeBlocksAvx2(in, static_cast<std::size_t>(end - in), out);
                    in += used;
                    out += used / 4 * 3;
                }
#endif
                while (end - in >= 8) {
                    const std::uint32_t a = kQuads.position[0][in[0]] | kQuads.position[1][in[1]] |
                                            kQuads.position[2][in[2]] | kQuads.position[3][in[3]];
                    const std::uint32_t b = kQuads.position[0][in[4]] | kQuads.position[1][in[5]] |
                                            kQuads.position[2][in[6]] | kQuads.position[3][in[7]];
                    if ((a | b) >= 0x01000000u) break;
                    const std::uint64_t six = std::uint64_t(a) << 24 | b; // 48 bits, first byte highest
                    const std::uint64_t swapped = __builtin_bswap64(six << 16);
                    std::memcpy(out, &swapped, 8);
                    out += 6;
                    in += 8;
                }
                // A last whole quad before a line break.
                if (end - in >= 4) {
                    const std::uint32_t a = kQuads.position[0][in[0]] | kQuads.position[1][in[1]] |
                                            kQuads.position[2][in[2]] | kQuads.position[3][in[3]];
                    if (a < 0x01000000u) {
                        const std::uint32_t swapped = __builtin_bswap32(a << 8);
                        std::memcpy(out, &swapped, 4);
                        out += 3;
                        in += 4;
                    }
                }
                if (in == end) break;
            }
            // One byte by the plain rule.
            const unsigned char c = *in++;
            const std::uint8_t value = kSextets.values[c];
            if (value < 64) {
                pending = (pending << 6) | value;
                pendingCount += 6;
                if (pendingCount >= 8) {
                    pendingCount -= 8;
                    *out++ = static_cast<unsigned char>(pending >> pendingCount);
                    pending &= (1u << pendingCount) - 1;
                }
            } else if (value == kPadding) {
                stoppedAtPadding = true;
                break;
            } else if (c == ',' && !markerFound && EndsDataUrlMarker(begin, in - 1)) {
                markerFound = true;
                out = first;
                pending = 0;
                pendingCount = 0;
            }
        }
        if (!stoppedAtPadding || markerFound) break;
        const std::size_t marker = FindDataUrlMarker(text, static_cast<std::size_t>(in - begin));
        if (marker == std::string_view::npos) break;
        markerFound = true;
        in = begin + marker + kDataUrlMarker.size();
        out = first;
        pending = 0;
        pendingCount = 0;
    }
    const std::size_t appended = static_cast<std::size_t>(out - first);
    bytes.resize(before + appended);
    return appended;
}

namespace {

// The length of the run of alphabet characters at the start of text.
std::size_t AlphabetRun(const unsigned char* text, std::size_t length) {
    std::size_t i = 0;
#if defined(__SSE2__) && !defined(MIVO_BASE64_SCALAR_ONLY)
    // Letters are the bytes that "| 0x20" puts in a..z; bytes from 0x80 compare as negative and
    // fall outside every range.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i beforeA = _mm_set1_epi8('a' - 1), afterZ = _mm_set1_epi8('z' + 1);
    const __m128i before0 = _mm_set1_epi8('0' - 1), after9 = _mm_set1_epi8('9' + 1);
    const __m128i plus = _mm_set1_epi8('+'), slash = _mm_set1_epi8('/');
    for (; i + 16 <= length; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i lower = _mm_or_si128(c, caseBit);
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, beforeA), _mm_cmplt_epi8(lower, afterZ));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, before0), _mm_cmplt_epi8(c, after9));
        const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(c, plus), _mm_cmpeq_epi8(c, slash));
        const int inAlphabet = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), sign));
        if (inAlphabet != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~inAlphabet & 0xFFFF));
    }
#endif
    while (i < length && kSextets.values[text[i]] < 64)
        ++i;
    return i;
}

} // namespace

bool FindPlainBase64(std::string_view text, std::string_view& digits) {
    const std::size_t marker = text.find(kDataUrlMarker);
    const std::string_view read =
        marker == std::string_view::npos ? text : text.substr(marker + kDataUrlMarker.size());
    const std::size_t run = AlphabetRun(reinterpret_cast<const unsigned char*>(read.data()), read.size());
    for (std::size_t i = run; i < read.size(); ++i)
        if (read[i] != '=') return false;
    digits = read.substr(0, run);
    return true;
}
