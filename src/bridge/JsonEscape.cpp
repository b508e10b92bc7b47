#include "bridge/JsonEscape.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kScanPiece = 16384;
constexpr std::size_t kStage = 4096;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Every byte's escape: its length (0 for a byte copied as it is) and its text, padded to 8 bytes so
// that it can be written with one 8-byte copy.
struct EscapeTable {
    std::uint8_t length[256];
    char text[256][8];

    EscapeTable() : length{}, text{} {
        static const char kHex[] = "0123456789abcdef";
        for (int c = 0; c < 0x20; ++c) {
            const char u[8] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF], 0, 0};
            std::memcpy(text[c], u, 8);
            length[c] = 6;
        }
        const struct {
            unsigned char c;
            char letter;
        } shortForms[] = {{'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'"', '"'}, {'\\', '\\'}};
        for (const auto& form : shortForms) {
            std::memset(text[form.c], 0, 8);
            text[form.c][0] = '\\';
            text[form.c][1] = form.letter;
            length[form.c] = 2;
        }
    }
};

const EscapeTable& Escapes() {
    static const EscapeTable table;
    return table;
}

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
inline __m128i Load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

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
        const int any = BlockEscapeMask(Load(p + i)) | BlockEscapeMask(Load(p + i + 16)) |
                        BlockEscapeMask(Load(p + i + 32)) | BlockEscapeMask(Load(p + i + 48));
        if (any != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
        const int mask = BlockEscapeMask(Load(p + i));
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

// Text whose escapes come every few bytes (prose, JSON): escaped into a small buffer that stays in
// the cache, one 16-byte block or one escape per step, and appended in one piece. Returns where it
// stopped: at the end, with the buffer full, or where a long plain stretch begins.
const char* AppendDense(std::string& out, const char* p, const char* end) {
    const EscapeTable& escapes = Escapes();
    char stage[kStage + 32];
    std::size_t n = 0;
#if defined(__SSE2__)
    int plainBlocks = 0;
    while (end - p >= 16 && n <= kStage) {
        const __m128i block = Load(p);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stage + n), block);
        const int mask = BlockEscapeMask(block);
        if (mask == 0) {
            p += 16;
            n += 16;
            if (++plainBlocks == 4) break; // plain text again: copied straight by the caller
            continue;
        }
        plainBlocks = 0;
        const unsigned k = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += k;
        n += k;
        const auto c = static_cast<unsigned char>(*p++);
        std::memcpy(stage + n, escapes.text[c], 8);
        n += escapes.length[c];
    }
    if (end - p < 16)
#endif
        while (p < end && n <= kStage) {
            const auto c = static_cast<unsigned char>(*p++);
            if (escapes.length[c] == 0) {
                stage[n++] = static_cast<char>(c);
            } else {
                std::memcpy(stage + n, escapes.text[c], 8);
                n += escapes.length[c];
            }
        }
    out.append(stage, n);
    return p;
}

// How many bytes the escapes of `text` add to it.
std::size_t EscapeGrowth(const char* p, std::size_t n) {
    const EscapeTable& escapes = Escapes();
    std::size_t growth = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        // Whole stretches of 64 plain bytes (a Base64 answer is little else) at one test each.
        while (i + 64 <= n && (BlockEscapeMask(Load(p + i)) | BlockEscapeMask(Load(p + i + 16)) |
                               BlockEscapeMask(Load(p + i + 32)) | BlockEscapeMask(Load(p + i + 48))) == 0)
            i += 64;
        if (i + 16 > n) break;
        unsigned mask = static_cast<unsigned>(BlockEscapeMask(Load(p + i)));
        while (mask != 0) {
            growth += escapes.length[static_cast<unsigned char>(p[i + __builtin_ctz(mask)])] - 1u;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (escapes.length[c] != 0) growth += escapes.length[c] - 1u;
    }
    return growth;
}

// Index of the last byte in [begin, end) that needs an escape, or `npos`.
constexpr std::size_t npos = static_cast<std::size_t>(-1);
std::size_t LastEscapeIn(const char* p, std::size_t begin, std::size_t end) {
    std::size_t i = end;
#if defined(__SSE2__)
    while (i >= begin + 16) {
        while (i >= begin + 64 &&
               (BlockEscapeMask(Load(p + i - 64)) | BlockEscapeMask(Load(p + i - 48)) |
                BlockEscapeMask(Load(p + i - 32)) | BlockEscapeMask(Load(p + i - 16))) == 0)
            i -= 64;
        if (i < begin + 16) break;
        const int mask = BlockEscapeMask(Load(p + i - 16));
        if (mask != 0)
            return i - 16 + (31u - static_cast<unsigned>(__builtin_clz(static_cast<unsigned>(mask))));
        i -= 16;
    }
#endif
    while (i > begin) {
        --i;
        if (ByteNeedsEscape(static_cast<unsigned char>(p[i]))) return i;
    }
    return npos;
}

} // namespace

void AppendJsonStringLiteral(std::string& out, std::string_view utf8) {
    // Answers are mostly Base64 with nothing to escape: one reservation, then whole runs at a time.
    out.reserve(out.size() + utf8.size() + 2);
    out.push_back('"');
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        // Scanned in cache-sized pieces, so the copy reads bytes the scan has just brought in.
        const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(end - p), kScanPiece);
        const std::size_t run = PlainRunLength(p, piece);
        out.append(p, run);
        p += run;
        if (run == piece) continue;
        p = AppendDense(out, p, end);
    }
    out.push_back('"');
}

bool WrapJsonStringLiteralInPlace(std::string& text, std::string_view prefix, std::string_view suffix) {
    const std::size_t length = text.size();
    const std::size_t total =
        prefix.size() + 1 + length + EscapeGrowth(text.data(), length) + 1 + suffix.size();
    if (total > text.capacity()) return false;
    text.resize(total);
    char* data = &text[0];
    const EscapeTable& escapes = Escapes();
    // From the end to the front: every byte moves right by the prefix and the escapes before it, so
    // nothing is overwritten before it has been read.
    std::memcpy(data + total - suffix.size(), suffix.data(), suffix.size());
    std::size_t to = total - suffix.size() - 1;
    data[to] = '"';
    std::size_t from = length;
    while (from > 0) {
        const std::size_t pieceStart = from > kScanPiece ? from - kScanPiece : 0;
        const std::size_t escape = LastEscapeIn(data, pieceStart, from);
        const std::size_t runStart = escape == npos ? pieceStart : escape + 1;
        const std::size_t run = from - runStart;
        std::memmove(data + to - run, data + runStart, run);
        to -= run;
        from = runStart;
        if (escape != npos) {
            const auto c = static_cast<unsigned char>(data[escape]);
            to -= escapes.length[c];
            std::memcpy(data + to, escapes.text[c], escapes.length[c]);
            from = escape;
        }
    }
    data[prefix.size()] = '"';
    std::memcpy(data, prefix.data(), prefix.size());
    return true;
}

GS::UniString EscapeJsonString(const GS::UniString& text) {
    std::string out;
    // Room for the quotes and for the escapes of ordinary prose, so that it is written without a move.
    out.reserve(text.GetByteLength() + text.GetByteLength() / 8 + 16);
    AppendJsonStringLiteral(out, text.Utf8());
    return GS::UniString(std::move(out));
}
