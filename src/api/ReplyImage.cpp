#include "api/ReplyImage.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaxDepth = 64;
constexpr int kMaxNumberDigits = 15; // read exactly as a double or an integer, whatever the reader

// A string's text as it stands in the reply, and whether it has (simple) escapes.
struct Text {
    std::string_view raw;
    bool escaped = false;
};

// Bytes that end a plain stretch of a string: the quote, the backslash, controls, non-ASCII.
inline bool IsSpecial(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

std::size_t PlainLength(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    for (; i + 64 <= n; i += 64) {
        __m128i any = _mm_setzero_si128();
        for (std::size_t k = 0; k < 64; k += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
            // Signed compare: bytes from 0x80 up are negative, so they are "below the space" too.
            any = _mm_or_si128(any, _mm_or_si128(_mm_cmplt_epi8(block, space),
                                                 _mm_or_si128(_mm_cmpeq_epi8(block, quote),
                                                              _mm_cmpeq_epi8(block, backslash))));
        }
        if (_mm_movemask_epi8(any) != 0) break;
    }
#endif
    while (i < n && !IsSpecial(static_cast<unsigned char>(p[i])))
        ++i;
    return i;
}

std::string Decode(const Text& text) {
    if (!text.escaped) return std::string(text.raw);
    std::string out;
    out.reserve(text.raw.size());
    for (std::size_t i = 0; i < text.raw.size(); ++i) {
        char c = text.raw[i];
        if (c == '\\') {
            switch (text.raw[++i]) {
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
                c = text.raw[i];
            }
        }
        out += c;
    }
    return out;
}

// The "image" object's own fields: the last "data" and "mimeType", and whether they are text.
struct ImageFields {
    bool dataIsText = false, typeIsText = false;
    Text data, type;
};

// Where the last top-level "image" stands in the reply.
struct FoundImage {
    bool present = false;
    bool isObject = false;
    bool isText = false;
    Text text;
    ImageFields fields;
};

// A strict reader of JSON's grammar that keeps nothing but where the top-level "image" is.
class Scanner {
public:
    explicit Scanner(std::string_view json) : s(json) {}

    bool Document(FoundImage& found) {
        Space();
        if (!Peek('{') || !Object(0, &found)) return false;
        Space();
        return i == s.size();
    }

private:
    bool Peek(char c) const { return i < s.size() && s[i] == c; }

    void Space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
            ++i;
    }

    bool String(Text& text) {
        ++i; // the opening quote
        const std::size_t start = i;
        for (;;) {
            i += PlainLength(s.data() + i, s.size() - i);
            if (i >= s.size()) return false;
            const char c = s[i];
            if (c == '"') break;
            if (c != '\\' || i + 1 >= s.size()) return false; // a control or a byte beyond ASCII
            const char kind = s[i + 1];
            if (kind != '"' && kind != '\\' && kind != '/' && kind != 'b' && kind != 'f' && kind != 'n' &&
                kind != 'r' && kind != 't')
                return false; // \u (surrogates are the reader's business) or not JSON
            text.escaped = true;
            i += 2;
        }
        text.raw = s.substr(start, i - start);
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

    bool Number() {
        int digits = 0;
        if (Peek('-')) ++i;
        if (Peek('0')) {
            ++i;
            ++digits;
        } else if (!Digits(digits)) {
            return false;
        }
        if (Peek('.')) {
            ++i;
            if (!Digits(digits)) return false;
        }
        if (Peek('e') || Peek('E')) return false; // might not fit a double: the reader's call
        return digits <= kMaxNumberDigits;
    }

    bool Word(std::string_view word) {
        if (s.substr(i, word.size()) != word) return false;
        i += word.size();
        return true;
    }

    // Any value; when `text` is given and the value is a string, its text goes there.
    bool Value(int depth, Text* text, bool* isText) {
        if (isText != nullptr) *isText = false;
        if (i >= s.size()) return false;
        switch (s[i]) {
        case '"': {
            Text value;
            if (!String(value)) return false;
            if (text != nullptr) *text = value;
            if (isText != nullptr) *isText = true;
            return true;
        }
        case '{':
            return Object(depth + 1, nullptr);
        case '[':
            return Array(depth + 1);
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Number();
        }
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
            if (!Value(depth, nullptr, nullptr)) return false;
            Space();
            if (Peek(']')) {
                ++i;
                return true;
            }
            if (!Peek(',')) return false;
            ++i;
        }
    }

    // An object; at the top (`image` given) its "image" is kept, and inside "image" (`fields` given)
    // its "data" and "mimeType". A repeated name counts with its last value, as in the record.
    bool Object(int depth, FoundImage* image, ImageFields* fields = nullptr) {
        if (depth > kMaxDepth) return false;
        ++i;
        Space();
        if (Peek('}')) {
            ++i;
            return true;
        }
        for (;;) {
            Space();
            Text key;
            if (!Peek('"') || !String(key) || key.escaped) return false; // escaped names: the reader's
            Space();
            if (!Peek(':')) return false;
            ++i;
            Space();
            if (image != nullptr && key.raw == "image") {
                if (!ImageValue(depth, *image)) return false;
            } else if (fields != nullptr && key.raw == "data") {
                if (!Value(depth, &fields->data, &fields->dataIsText)) return false;
            } else if (fields != nullptr && key.raw == "mimeType") {
                if (!Value(depth, &fields->type, &fields->typeIsText)) return false;
            } else if (!Value(depth, nullptr, nullptr)) {
                return false;
            }
            Space();
            if (Peek('}')) {
                ++i;
                return true;
            }
            if (!Peek(',')) return false;
            ++i;
        }
    }

    bool ImageValue(int depth, FoundImage& image) {
        image = FoundImage();
        image.present = true;
        if (Peek('{')) {
            image.isObject = true;
            return Object(depth + 1, nullptr, &image.fields);
        }
        return Value(depth, &image.text, &image.isText);
    }

    std::string_view s;
    std::size_t i = 0;
};

} // namespace

MivoReplyScan ScanReplyImage(std::string_view json, MivoReplyImage& image) {
    image = MivoReplyImage();
    FoundImage found;
    if (!Scanner(json).Document(found)) return MivoReplyScan::Unsure;
    image.present = found.present;
    if (found.isObject) {
        if (found.fields.dataIsText) image.data = Decode(found.fields.data);
        if (found.fields.typeIsText) image.mimeType = Decode(found.fields.type);
    } else if (found.isText) {
        image.data = Decode(found.text);
    }
    return MivoReplyScan::Read;
}
