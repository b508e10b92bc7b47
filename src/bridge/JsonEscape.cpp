#include "bridge/JsonEscape.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kScanPiece = 16384;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// True when any byte of the word is below 0x20, a double quote or a backslash. Exact for the word as
// a whole (which byte it is does not matter here): the classic zero-byte and less-than tests.
inline bool WordNeedsEscape(std::uint64_t w) {
    const std::uint64_t below20 = (w - kOnes * 0x20) & ~w & kHighs;
    const std::uint64_t q = w ^ (kOnes * '"');
    const std::uint64_t quote = (q - kOnes) & ~q & kHighs;
    const std::uint64_t b = w ^ (kOnes * '\\');
    const std::uint64_t backslash = (b - kOnes) & ~b & kHighs;
    return (below20 | quote | backslash) != 0;
}

inline bool ByteNeedsEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

#if defined(__SSE2__)
// Mask of the bytes of a 16-byte block that need an escape.
inline int BlockEscapeMask(__m128i block) {
    const __m128i below20 = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
    return _mm_movemask_epi8(_mm_or_si128(below20, _mm_or_si128(quote, backslash)));
}
#endif

// Length of the leading run of bytes that are copied as they are.
std::size_t PlainRunLength(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
        if ((BlockEscapeMask(a) | BlockEscapeMask(b) | BlockEscapeMask(c) | BlockEscapeMask(d)) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
        const int mask = BlockEscapeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (WordNeedsEscape(w)) break;
    }
    while (i < n && !ByteNeedsEscape(static_cast<unsigned char>(p[i])))
        ++i;
    return i;
}

void AppendEscape(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\t':
        out.append("\\t", 2);
        break;
    case '\n':
        out.append("\\n", 2);
        break;
    case '\r':
        out.append("\\r", 2);
        break;
    case '"':
        out.append("\\\"", 2);
        break;
    case '\\':
        out.append("\\\\", 2);
        break;
    default: {
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, 6);
    }
    }
}

} // namespace

void AppendJsonStringLiteral(std::string& out, std::string_view utf8) {
    // Answers are mostly Base64 with nothing to escape: one reservation, then whole runs at a time.
    out.reserve(out.size() + utf8.size() + 2);
    out.push_back('"');
    const char* p = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        // Scanned in cache-sized pieces, so the copy reads bytes the scan has just brought in.
        const std::size_t piece = left < kScanPiece ? left : kScanPiece;
        const std::size_t run = PlainRunLength(p, piece);
        out.append(p, run);
        p += run;
        left -= run;
        if (run == piece) continue;
        AppendEscape(out, static_cast<unsigned char>(*p));
        ++p;
        --left;
    }
    out.push_back('"');
}

GS::UniString EscapeJsonString(const GS::UniString& text) {
    std::string out;
    AppendJsonStringLiteral(out, text.Utf8());
    return GS::UniString(std::move(out));
}
