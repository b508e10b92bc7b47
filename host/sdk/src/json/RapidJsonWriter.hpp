#pragma once
// RapidJSON's writer for every JSON text the host libraries write. Include it instead of
// <rapidjson/writer.h>, and before any other RapidJSON header of the same source file.
//
// RapidJSON's own vector scan for this writer lets the bytes 0x1A..0x1F through unescaped (its test
// for "below 0x20" compares with 0x19), which is not JSON. It is left out, and the writer gets the
// scan below instead (one definition for every source file of the library).
#undef RAPIDJSON_SSE42
#undef RAPIDJSON_SSE2

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <emmintrin.h>

#include <cstring>

namespace rapidjson {

// Copies the run of bytes that need no escape (everything but '"', '\' and bytes below 0x20), 16 at
// a time, and stops at the first that does, which the writer then escapes. The writer has reserved
// room for the whole text. Answers whether any of the text is left.
template <> inline bool Writer<StringBuffer>::ScanWriteUnescapedString(StringStream& is, size_t length) {
    const char* p = is.src_;
    const char* const end = is.head_ + length;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i escaped =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                         _mm_cmpeq_epi8(_mm_min_epu8(block, control), block));
        const int mask = _mm_movemask_epi8(escaped);
        if (mask != 0) {
            const int plain = __builtin_ctz(static_cast<unsigned>(mask));
            std::memcpy(os_->PushUnsafe(static_cast<size_t>(plain)), p, static_cast<size_t>(plain));
            is.src_ = p + plain;
            return true;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(os_->PushUnsafe(16)), block);
        p += 16;
    }
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\') break;
        os_->PutUnsafe(*p);
    }
    is.src_ = p;
    return p != end;
}

} // namespace rapidjson
