/*
 * Checks that a JSON text is one object under a strict subset of JSON and collects its top-level
 * members, each a name and its raw value text as views into the input. Only escape-free names,
 * single-character string escapes, well-formed UTF-8, integers of at most 15 digits and nesting up
 * to depth 64 pass; anything else fails the whole scan. Scanner advances one index through the
 * text; DecodeJsonString later turns an escaped raw string into bytes.
 */
#include "api/JsonScan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The outermost object is depth 1, so 64 levels of objects and arrays pass.
constexpr int kMaxDepth = 64;
// Digits after any minus; fifteen nines is below 2^53, so even a reader keeping numbers as doubles
// holds the value exactly.
constexpr int kMaxNumberDigits = 15; // the same integer whatever the reader makes of it

// Bytes that end a plain stretch of a string: the quote, the backslash, controls, non-ASCII.
inline bool IsSpecial(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

// Offset of the first special byte, or n when there is none. With SSE2 it tests 64 bytes per step
// until a block holds a special byte, then 16 at a time to find its lane; the last bytes go one by
// one.
std::size_t PlainLength(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    auto special = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        // Signed compare: bytes from 0x80 up are negative, so they are "below the space" too.
        return _mm_or_si128(_mm_cmplt_epi8(block, space),
                            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    };
    for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(special(i), special(i + 16)),
                                         _mm_or_si128(special(i + 32), special(i + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
        const int mask = _mm_movemask_epi8(special(i));
        // The mask's lowest set bit is the first special lane: mask 0x0010 means byte i + 4.
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (i < n && !IsSpecial(static_cast<unsigned char>(p[i])))
        ++i;
    return i;
}

// Length of the valid UTF-8 sequence at p (whose first byte is from 0x80 up), or 0.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n) {
    // Lead bytes C2 to DF take one continuation byte, E0 to EF two, F0 to F4 three; C0, C1, F5 and
    // above, and a lone continuation byte give 0.
    const unsigned char c = p[0];
    auto continuation = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        // E0 80 80 is an overlong form of zero; ED A0 80 is the surrogate U+D800.
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0; // overlong, surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return 0; // overlong, too high
        return 4;
    }
    return 0;
}

// Recursive-descent scanner; i, the only state, is the next unread byte. Each step starts on its
// first byte and on success leaves i just past it; any failure abandons the whole scan.
class Scanner {
public:
    explicit Scanner(std::string_view json) : s(json) {}

    bool Document(std::vector<MivoJsonMember>& members) {
        Space();
        if (!Peek('{') || !Object(1, &members)) return false;
        Space();
        // Text after the object, as in "{} x", fails.
        return i == s.size();
    }

private:
    bool Peek(char c) const { return i < s.size() && s[i] == c; }

    void Space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
            ++i;
    }

    // Starts on the opening quote. raw is the text between the quotes with escapes left as
    // written; escaped tells DecodeJsonString whether it must copy at all.
    bool String(std::string_view& raw, bool& escaped) {
        ++i; // the opening quote
        const std::size_t start = i;
        escaped = false;
        for (;;) {
            i += PlainLength(s.data() + i, s.size() - i);
            if (i >= s.size()) return false;
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == '"') break;
            if (c >= 0x80) {
                const std::size_t length =
                    Utf8SequenceLength(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
                if (length == 0) return false;
                i += length;
                continue;
            }
            if (c != '\\' || i + 1 >= s.size()) return false; // a raw control character
            const char kind = s[i + 1];
            if (kind != '"' && kind != '\\' && kind != '/' && kind != 'b' && kind != 'f' && kind != 'n' &&
                kind != 'r' && kind != 't')
                return false; // \u (surrogates are the reader's business) or not JSON
            escaped = true;
            i += 2;
        }
        raw = s.substr(start, i - start);
        ++i;
        return true;
    }

    bool Digits(int& count) {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        count += static_cast<int>(i - start);
        return i > start;
    }

    // Integers only: the text of a fraction or an exponent depends on how the reader rounds it.
    bool Integer() {
        int digits = 0;
        const bool minus = Peek('-');
        if (minus) ++i;
        // A leading zero ends the integer, so "01" leaves i on "1", which the caller then rejects
        // as neither a comma nor a closing bracket or brace.
        if (Peek('0')) {
            ++i;
            if (minus) return false; // -0 reads as 0
            digits = 1;
        } else if (!Digits(digits)) {
            return false;
        }
        // So "1.5" and "2e3" fail instead of being cut short.
        if (Peek('.') || Peek('e') || Peek('E')) return false;
        return digits <= kMaxNumberDigits;
    }

    bool Word(std::string_view word) {
        if (s.substr(i, word.size()) != word) return false;
        i += word.size();
        return true;
    }

    // Sets the kind by the first byte and raw to the whole value text, "[1,2]" for an array; a
    // string's raw is set by String, without its quotes.
    bool Value(int depth, MivoJsonMember& member) {
        if (i >= s.size()) return false;
        const std::size_t start = i;
        bool ok = false;
        switch (s[i]) {
        case '"':
            member.kind = MivoJsonKind::String;
            return String(member.raw, member.escaped);
        case '{':
            member.kind = MivoJsonKind::Object;
            ok = Object(depth + 1, nullptr);
            break;
        case '[':
            member.kind = MivoJsonKind::Array;
            ok = Array(depth + 1);
            break;
        case 't':
            member.kind = MivoJsonKind::True;
            ok = Word("true");
            break;
        case 'f':
            member.kind = MivoJsonKind::False;
            ok = Word("false");
            break;
        case 'n':
            member.kind = MivoJsonKind::Null;
            ok = Word("null");
            break;
        // Any other first byte goes to Integer, which rejects it when no digit follows.
        default:
            member.kind = MivoJsonKind::Number;
            ok = Integer();
        }
        member.raw = s.substr(start, i - start);
        return ok;
    }

    bool Array(int depth) {
        if (depth > kMaxDepth) return false;
        ++i;
        Space();
        if (Peek(']')) {
            ++i;
            return true;
        }
        for (;;) {
            Space();
            MivoJsonMember item;
            // A trailing comma, as in "[1,]", fails: the next Value sees "]" and Integer finds no
            // digit.
            if (!Value(depth, item)) return false;
            Space();
            if (Peek(']')) {
                ++i;
                return true;
            }
            if (!Peek(',')) return false;
            ++i;
        }
    }

    // An object; its members are kept when `members` is given (the outermost one).
    bool Object(int depth, std::vector<MivoJsonMember>* members) {
        if (depth > kMaxDepth) return false;
        ++i;
        Space();
        if (Peek('}')) {
            ++i;
            return true;
        }
        for (;;) {
            Space();
            MivoJsonMember member;
            bool escapedName = false;
            // Names must be strings without escapes, so each name is exactly its raw text.
            if (!Peek('"') || !String(member.name, escapedName) || escapedName) return false;
            Space();
            if (!Peek(':')) return false;
            ++i;
            Space();
            if (!Value(depth, member)) return false;
            if (members != nullptr) members->push_back(member);
            Space();
            if (Peek('}')) {
                ++i;
                return true;
            }
            if (!Peek(',')) return false;
            ++i;
        }
    }

    std::string_view s;
    std::size_t i = 0;
};

} // namespace

// On failure members is emptied, so no partial list reaches the caller.
bool ScanJsonObject(std::string_view json, std::vector<MivoJsonMember>& members) {
    members.clear();
    if (Scanner(json).Document(members)) return true;
    members.clear();
    return false;
}

// Each backslash pair becomes one byte, since the scanner admits only single-character escapes:
// raw a\nb, four bytes, gives three, a, a line feed and b.
std::string DecodeJsonString(const MivoJsonMember& member) {
    const std::string_view raw = member.raw;
    if (!member.escaped) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            switch (raw[++i]) {
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default: // the quote, the backslash, the slash
                c = raw[i];
            }
        }
        out += c;
    }
    return out;
}
