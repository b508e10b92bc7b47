// JSON text to record, through RapidJSON's event reader: the values go straight into the record's
// fields, and each text is copied once out of the reader's buffer into the string that keeps it.

#include "JSON/Conversion.hpp"

// The SSE4.2 scanner reads whole aligned 16-byte blocks, so it may read a few bytes past the end of the
// text (never across a page). That is harmless, but the address sanitizer reports it: sanitized builds
// scan byte by byte.
#if defined(__SANITIZE_ADDRESS__)
#undef RAPIDJSON_SSE42
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef RAPIDJSON_SSE42
#endif
#endif

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/ObjectStateImpl.hpp"
#include "core/Utf8Text.hpp"

namespace JSON {

namespace {

using GS::ObjectState;
using GS::ObjectStateList;
using GS::ObjectStateValue;

// Deeper documents are refused: the reader, the writer and the destructors all recurse per level.
constexpr std::size_t kMaxDepth = 512;

// The decimal exponent of the first significant digit of a number text that is not zero (1.5e3 -> 3,
// 0.02 -> -2), saturated far beyond any double's range.
long long LeadingDigitExponent(const char* text, const char* end) {
    const char* p = text;
    if (p != end && *p == '-') ++p;
    long long position = 0; // of the digit before the decimal point
    bool found = false;
    long long leading = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p, ++position) {
        if (!found && *p != '0') {
            found = true;
            leading = position;
        }
    }
    const long long integerDigits = position;
    if (p != end && *p == '.') {
        ++p;
        for (long long k = 1; p != end && *p >= '0' && *p <= '9'; ++p, ++k) {
            if (!found && *p != '0') {
                found = true;
                leading = integerDigits - 1 + k;
            }
        }
    }
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        for (; p != end && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return integerDigits - 1 - leading + exponent;
}

class RecordBuilder {
public:
    bool Null() { return Put(std::monostate{}); }
    bool Bool(bool b) { return Put(b); }
    // Numbers arrive as their text (see ConvertToObjectState); these are not called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    // The reader has checked the number's form. Integers that fit stay integers (unsigned when not
    // negative, "-0" included); everything else is the double nearest to the decimal value.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* end = text + length;
        const char* p = text;
        while (p != end && *p != '.' && *p != 'e' && *p != 'E')
            ++p;
        if (p == end) {
            if (*text == '-') {
                std::int64_t i = 0;
                const std::from_chars_result r = std::from_chars(text, end, i);
                if (r.ec == std::errc() && r.ptr == end) return i == 0 ? Put(std::uint64_t{0}) : Put(i);
            } else {
                std::uint64_t u = 0;
                const std::from_chars_result r = std::from_chars(text, end, u);
                if (r.ec == std::errc() && r.ptr == end) return Put(u);
            }
        }
        double d = 0.0;
        const std::from_chars_result r = std::from_chars(text, end, d);
        if (r.ptr != end) return false;
        if (r.ec == std::errc()) return Put(d);
        if (r.ec != std::errc::result_out_of_range) return false;
        // Out of range: below the smallest subnormal it is a zero of its sign; above the largest
        // double it cannot be held (nor written again), and the text is refused.
        if (LeadingDigitExponent(text, end) >= 0) return false;
        return Put(*text == '-' ? -0.0 : 0.0);
    }
    // The text read is UTF-8, so a text that is not came from the escape of a lone low surrogate half,
    // which the reader writes as it stands; the reading stops and is done again without such escapes.
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (!GS::Utf8::IsValid(text, length)) return LoneSurrogate();
        return Put(GS::UniStringAccess::FromCheckedUtf8(std::string(text, length)));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (!GS::Utf8::IsValid(text, length)) return LoneSurrogate();
        frames.back().key.assign(text, length);
        return true;
    }

    bool StartObject() {
        if (frames.size() >= kMaxDepth) return false;
        frames.emplace_back();
        frames.back().object = std::make_unique<ObjectState::Impl>();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        std::unique_ptr<ObjectState::Impl> fields = std::move(frames.back().object);
        frames.pop_back();
        if (frames.empty()) {
            root = std::move(fields);
            return true;
        }
        return Put(GS::ObjectStateAccess::FromFields(std::move(fields)));
    }
    bool StartArray() {
        if (frames.empty()) {
            rootNotObject = true;
            return false;
        }
        if (frames.size() >= kMaxDepth) return false;
        frames.emplace_back();
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        ObjectStateList list = std::move(frames.back().list);
        frames.pop_back();
        return Put(std::move(list));
    }

    bool RootNotObject() const { return rootNotObject; }
    bool SawLoneSurrogate() const { return sawLoneSurrogate; }
    std::unique_ptr<ObjectState::Impl> TakeRoot() { return std::move(root); }

private:
    struct Frame {
        std::unique_ptr<ObjectState::Impl> object; // null for a list
        ObjectStateList list;
        std::string key;
    };

    template <typename T> bool Put(T&& value) {
        if (frames.empty()) { // a scalar at the top
            rootNotObject = true;
            return false;
        }
        Frame& top = frames.back();
        if (top.object != nullptr) {
            top.object->Slot(std::move(top.key)).data = std::forward<T>(value);
            top.key.clear();
        } else {
            top.list.push_back(ObjectStateValue{ObjectStateValue::Data(std::forward<T>(value))});
        }
        return true;
    }

    bool LoneSurrogate() {
        sawLoneSurrogate = true;
        return false;
    }

    std::vector<Frame> frames;
    std::unique_ptr<ObjectState::Impl> root;
    bool rootNotObject = false;
    bool sawLoneSurrogate = false;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the \uXXXX escape at p (p[0] is the backslash), or -1.
long EscapedUnit(const char* p, const char* end) {
    if (end - p < 6 || p[1] != 'u') return -1;
    long unit = 0;
    for (int k = 2; k < 6; ++k) {
        const int digit = HexDigit(p[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// A \u escape may name half of a surrogate pair on its own, which no Unicode text can hold (the reader
// refuses a lone high half and writes a lone low half as bytes that are not UTF-8). Each such escape
// reads as U+FFFD, as it does wherever text is decoded: the six characters are replaced in a copy of
// the text. Every backslash in JSON starts an escape of two characters or more, so stepping from
// backslash to backslash stays in step with the escapes. Answers whether there was any.
bool ReplaceLoneSurrogateEscapes(const std::string& text, std::string& repaired) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    bool copied = false;
    while ((p = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)))) !=
           nullptr) {
        const long unit = EscapedUnit(p, end);
        if (unit < 0xD800 || unit > 0xDFFF) {
            p += (p + 1 < end) ? 2 : 1;
            continue;
        }
        if (unit <= 0xDBFF) {
            const long next = p + 6 < end && p[6] == '\\' ? EscapedUnit(p + 6, end) : -1;
            if (next >= 0xDC00 && next <= 0xDFFF) { // a pair
                p += 12;
                continue;
            }
        }
        if (!copied) {
            repaired = text;
            copied = true;
        }
        std::memcpy(&repaired[static_cast<std::size_t>(p - begin)], "\\ufffd", 6);
        p += 6;
    }
    return copied;
}

// One reading of the whole text; false when it is not one JSON value.
bool Read(const std::string& bytes, RecordBuilder& builder, bool& loneSurrogate) {
    // The reader gathers each text in its stack before handing it over. Sized for the whole text at
    // once, the stack never grows (and copies) while a multi-megabyte string streams in; only the pages
    // written are ever touched.
    rapidjson::Reader reader(nullptr, bytes.size() + 1);
    rapidjson::StringStream stream(bytes.c_str());
    // Numbers are handed over as their text and converted by the standard library, which reads every
    // decimal text as the nearest double; the reader's own full-precision conversion gets zeros with
    // long or negative exponents wrong and reads outside its tables for hundreds of leading zeros. The
    // reader still checks the numbers' form.
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseNumbersAsStringsFlag>(stream, builder);
    loneSurrogate =
        builder.SawLoneSurrogate() || result.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid;
    // A NUL byte inside the text ends the reader early.
    return !result.IsError() && stream.Tell() == bytes.size();
}

} // namespace

std::int32_t ConvertToObjectState(const GS::UniString& text, GS::ObjectState& out) {
    RecordBuilder builder;
    bool loneSurrogate = false;
    bool read = Read(text.Utf8(), builder, loneSurrogate);
    std::string repaired;
    if (!read && loneSurrogate && ReplaceLoneSurrogateEscapes(text.Utf8(), repaired)) {
        builder = RecordBuilder();
        read = Read(repaired, builder, loneSurrogate);
    }
    if (!read) {
        out = GS::ObjectState();
        return builder.RootNotObject() ? kErrNotAnObject : kErrInvalidText;
    }
    std::unique_ptr<GS::ObjectState::Impl> root = builder.TakeRoot();
    if (root == nullptr) {
        out = GS::ObjectState();
        return kErrNotAnObject;
    }
    if (root->fields.empty()) root.reset();
    out = GS::ObjectStateAccess::FromFields(std::move(root));
    return kNoError;
}

} // namespace JSON
