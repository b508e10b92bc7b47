// The host's JSON reader (JSON::ConvertToObjectState), held against RapidJSON's document reader with
// numbers kept as text and converted by strtod, and its write-back. The document reader is given
// the text as the host reads it, made here independently: the bytes as a host string holds them
// (what is not UTF-8 becomes U+FFFD; checked against the host string too) and every escape of a lone
// surrogate half replaced by the escape of U+FFFD. Then:
// - the host accepts what the document reader accepts (an object at the top, at most 512 levels, no
//   NUL byte, no number beyond a double's range) and refuses the rest, leaving an empty record;
// - every field holds what the text says: the last value of a repeated name in the first name's
//   place, integers as integers, other numbers as the nearest double, texts as they are (UTF-8);
// - read, write, read gives the same record, and writing it again gives the same text.

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "FuzzSupport.hpp"
#include "core/ObjectStateImpl.hpp"
#include "JSON/Conversion.hpp"

namespace {

using GS::ObjectState;
using GS::ObjectStateList;
using GS::ObjectStateValue;
using MivoFuzz::Shown;

constexpr std::size_t kMaxDepth = 512;

std::size_t Depth(const rapidjson::Value& value) {
    std::size_t inner = 0;
    if (value.IsObject()) {
        for (const auto& member : value.GetObject()) {
            const std::size_t d = Depth(member.value);
            if (d > inner) inner = d;
        }
        return inner + 1;
    }
    if (value.IsArray()) {
        for (const auto& item : value.GetArray()) {
            const std::size_t d = Depth(item);
            if (d > inner) inner = d;
        }
        return inner + 1;
    }
    return 0;
}

// The document reader hands numbers over as text; they are kept as strings that begin with a byte
// no UTF-8 text holds, so that they stay apart from the document's own strings.
constexpr char kNumberMark = '\xFF';

bool IsNumberText(const std::string& text) {
    return !text.empty() && text[0] == kNumberMark;
}

std::string NumberOf(const std::string& marked) {
    return marked.substr(1);
}

// Builds the document from the reader's events, numbers marked.
struct MarkedNumbers {
    rapidjson::Document& d;
    bool Null() { return d.Null(); }
    bool Bool(bool b) { return d.Bool(b); }
    bool Int(int) { return false; } // numbers arrive as text
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const std::string marked = kNumberMark + std::string(s, n);
        return d.String(marked.data(), static_cast<rapidjson::SizeType>(marked.size()), true);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return d.String(s, n, copy); }
    bool StartObject() { return d.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return d.EndObject(n); }
    bool StartArray() { return d.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return d.EndArray(n); }
};

// The whole text as one document; false when it is not one JSON value.
bool ReadDocument(const std::string& text, rapidjson::Document& document) {
    bool ok = false;
    const auto generate = [&](rapidjson::Document& d) {
        MarkedNumbers handler{d};
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream(text.data(), text.size());
        ok = !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, handler).IsError();
        return ok;
    };
    document.Populate(generate);
    return ok;
}

// Whether a text the document reader took as a number (numbers are read as text) names a value too
// large for a double, as "1e400" does (the host refuses those documents).
bool HasNumberBeyondDouble(const rapidjson::Value& value) {
    if (value.IsString()) {
        const std::string text(value.GetString(), value.GetStringLength());
        return IsNumberText(text) && std::isinf(std::strtod(NumberOf(text).c_str(), nullptr));
    }
    if (value.IsObject()) {
        for (const auto& member : value.GetObject())
            if (HasNumberBeyondDouble(member.value)) return true;
    }
    if (value.IsArray()) {
        for (const auto& item : value.GetArray())
            if (HasNumberBeyondDouble(item)) return true;
    }
    return false;
}

// Escapes of a lone surrogate half (\uD800..\uDFFF not in a high-low pair) become \uFFFD, walking
// the strings of the text as JSON does.
MIVO_FUZZ_PLAIN std::string PlainReplaceLoneSurrogates(const std::string& text) {
    const auto unitAt = [&text](std::size_t i) -> long { // the \uXXXX at i, or -1
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        long unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            out += c;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const long unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = unitAt(i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text, i, 12);
                i += 11;
            } else {
                out += "\\ufffd";
                i += 5;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out += "\\ufffd";
            i += 5;
        } else {
            out.append(text, i, 2); // any other escape: its second character is never a quote's end
            i += 1;
        }
    }
    return out;
}

bool IsIntegerText(const std::string& number) {
    return number.find_first_of(".eE") == std::string::npos;
}

void CheckNumber(const ObjectStateValue& value, const std::string& number) {
    if (IsIntegerText(number)) {
        if (number[0] == '-') {
            errno = 0;
            const long long v = std::strtoll(number.c_str(), nullptr, 10);
            if (errno == 0) {
                if (v == 0) {
                    const auto* u = std::get_if<std::uint64_t>(&value.data);
                    FUZZ_CHECK(u != nullptr && *u == 0, "%s should read as the unsigned 0", number.c_str());
                } else {
                    const auto* i = std::get_if<std::int64_t>(&value.data);
                    FUZZ_CHECK(i != nullptr && *i == v, "%s should read as a signed integer", number.c_str());
                }
                return;
            }
        } else {
            errno = 0;
            const unsigned long long v = std::strtoull(number.c_str(), nullptr, 10);
            if (errno == 0) {
                const auto* u = std::get_if<std::uint64_t>(&value.data);
                FUZZ_CHECK(u != nullptr && *u == v, "%s should read as an unsigned integer", number.c_str());
                return;
            }
        }
    }
    const double expected = std::strtod(number.c_str(), nullptr);
    const auto* d = std::get_if<double>(&value.data);
    FUZZ_CHECK(d != nullptr, "%s should read as a double", number.c_str());
    FUZZ_CHECK(std::memcmp(d, &expected, sizeof expected) == 0, "%s read as %.17g, strtod gives %.17g",
               number.c_str(), *d, expected);
}

void CheckRecord(const ObjectState& record, const rapidjson::Value& object);

void CheckValue(const ObjectStateValue& value, const rapidjson::Value& doc) {
    switch (doc.GetType()) {
    case rapidjson::kNullType:
        FUZZ_CHECK(std::holds_alternative<std::monostate>(value.data), "null should read as null");
        break;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: {
        const bool* b = std::get_if<bool>(&value.data);
        FUZZ_CHECK(b != nullptr && *b == doc.GetBool(), "a boolean should read as that boolean");
        break;
    }
    case rapidjson::kStringType: {
        // With numbers read as text, a string and a number differ only in the record.
        const std::string text(doc.GetString(), doc.GetStringLength());
        if (const auto* s = std::get_if<GS::UniString>(&value.data)) {
            FUZZ_CHECK(s->Utf8() == text, "text \"%s\" read as \"%s\"", Shown(text).c_str(),
                       Shown(s->Utf8()).c_str());
        } else {
            FUZZ_CHECK(IsNumberText(text), "\"%s\" read as a %zu", Shown(text).c_str(), value.data.index());
            CheckNumber(value, NumberOf(text));
        }
        break;
    }
    case rapidjson::kObjectType: {
        const auto* record = std::get_if<ObjectState>(&value.data);
        FUZZ_CHECK(record != nullptr, "an object should read as a record");
        CheckRecord(*record, doc);
        break;
    }
    case rapidjson::kArrayType: {
        const auto* list = std::get_if<ObjectStateList>(&value.data);
        FUZZ_CHECK(list != nullptr, "an array should read as a list");
        FUZZ_CHECK(list->size() == doc.Size(), "list of %zu items for an array of %u", list->size(),
                   doc.Size());
        for (rapidjson::SizeType i = 0; i < doc.Size(); ++i)
            CheckValue((*list)[i], doc[i]);
        break;
    }
    case rapidjson::kNumberType:
        FUZZ_CHECK(false, "numbers are read as text here");
    }
}

// Field order is the order of first appearance; a repeated name holds the last value given.
void CheckRecord(const ObjectState& record, const rapidjson::Value& object) {
    const ObjectState::Impl* fields = GS::ObjectStateAccess::Fields(record);
    std::vector<std::string> names;
    for (const auto& member : object.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        bool seen = false;
        for (const std::string& known : names)
            if (known == name) seen = true;
        if (!seen) names.push_back(name);
    }
    const std::size_t count = fields == nullptr ? 0 : fields->fields.size();
    FUZZ_CHECK(count == names.size(), "record of %zu fields for %zu names", count, names.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& field = fields->fields[i];
        FUZZ_CHECK(field.name.Utf8() == names[i], "field %zu named \"%s\", expected \"%s\"", i,
                   Shown(field.name.Utf8()).c_str(), Shown(names[i]).c_str());
        const rapidjson::Value* last = nullptr;
        for (const auto& member : object.GetObject())
            if (names[i] == std::string(member.name.GetString(), member.name.GetStringLength()))
                last = &member.value;
        CheckValue(field.value, *last);
    }
}

bool TextsAreUtf8(const ObjectStateValue& value);

bool RecordTextsAreUtf8(const ObjectState& record) {
    const ObjectState::Impl* fields = GS::ObjectStateAccess::Fields(record);
    if (fields == nullptr) return true;
    for (const auto& field : fields->fields)
        if (!MivoFuzz::IsValidUtf8(field.name.Utf8()) || !TextsAreUtf8(field.value)) return false;
    return true;
}

bool TextsAreUtf8(const ObjectStateValue& value) {
    if (const auto* s = std::get_if<GS::UniString>(&value.data)) return MivoFuzz::IsValidUtf8(s->Utf8());
    if (const auto* r = std::get_if<ObjectState>(&value.data)) return RecordTextsAreUtf8(*r);
    if (const auto* l = std::get_if<ObjectStateList>(&value.data)) {
        for (const auto& item : *l)
            if (!TextsAreUtf8(item)) return false;
    }
    return true;
}

void CheckWriteBack(const ObjectState& record) {
    for (const bool pretty : {false, true}) {
        GS::UniString written;
        FUZZ_CHECK(JSON::CreateFromObjectState(record, written, pretty) == JSON::kNoError,
                   "a record read from JSON should write");
        ObjectState again;
        FUZZ_CHECK(JSON::ConvertToObjectState(written, again) == JSON::kNoError,
                   "written text \"%s\" should read", Shown(written.Utf8()).c_str());
        FUZZ_CHECK(again == record, "read, write, read changed the record (written \"%s\")",
                   Shown(written.Utf8()).c_str());
        GS::UniString rewritten;
        FUZZ_CHECK(JSON::CreateFromObjectState(again, rewritten, pretty) == JSON::kNoError, "rewrite failed");
        FUZZ_CHECK(rewritten == written, "writing again gave \"%s\" after \"%s\"",
                   Shown(rewritten.Utf8()).c_str(), Shown(written.Utf8()).c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = MivoFuzz::AsText(data, size);
    const GS::UniString hostText(input);
    const std::string repaired = MivoFuzz::PlainRepairUtf8(input);
    FUZZ_CHECK(hostText.Utf8() == repaired, "the host string of \"%s\" holds \"%s\", expected \"%s\"",
               Shown(input).c_str(), Shown(hostText.Utf8()).c_str(), Shown(repaired).c_str());

    ObjectState record;
    record.Add("stale", true); // a refused text must leave the record empty
    const std::int32_t result = JSON::ConvertToObjectState(hostText, record);

    const std::string text = PlainReplaceLoneSurrogates(repaired);
    rapidjson::Document document;
    const bool isJson = ReadDocument(text, document);
    const bool hasNul = std::memchr(text.data(), '\0', text.size()) != nullptr;

    if (result != JSON::kNoError) {
        FUZZ_CHECK(result == JSON::kErrInvalidText || result == JSON::kErrNotAnObject,
                   "unknown error %" PRId32, result);
        FUZZ_CHECK(record.IsEmpty(), "a refused text left fields in the record");
        if (isJson && !hasNul) {
            if (document.IsObject())
                FUZZ_CHECK(result == JSON::kErrInvalidText &&
                               (Depth(document) > kMaxDepth || HasNumberBeyondDouble(document)),
                           "a JSON object of depth %zu was refused (%" PRIx32 ")", Depth(document),
                           static_cast<std::uint32_t>(result));
            else // a number too large at the top is refused as one inside an object is
                FUZZ_CHECK(result == JSON::kErrNotAnObject || HasNumberBeyondDouble(document),
                           "JSON that is not an object gave %" PRIx32, static_cast<std::uint32_t>(result));
        }
        return 0;
    }

    FUZZ_CHECK(!hasNul, "a text with a NUL byte was accepted");
    FUZZ_CHECK(isJson, "the host read a text that is not JSON");
    FUZZ_CHECK(document.IsObject() && Depth(document) <= kMaxDepth,
               "accepted a document that is not an object of at most 512 levels");
    FUZZ_CHECK(!HasNumberBeyondDouble(document), "accepted a number beyond a double's range");
    CheckRecord(record, document);
    FUZZ_CHECK(RecordTextsAreUtf8(record), "a text read is not UTF-8");
    CheckWriteBack(record);
    return 0;
}
