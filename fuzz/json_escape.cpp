// The JSON string literals of page calls, read back as JSON. The escaper's promise: tab, line feed,
// carriage return, '"' and '\' get their short escapes, the other bytes below 0x20 become \u00xx,
// every other byte passes unchanged. So for any bytes (AppendJsonStringLiteral), UTF-8 or not:
// - the literal is exactly what a plain byte-by-byte escaper writes;
// - a byte-transparent JSON reader gives the bytes back;
// - the literal is valid UTF-8 exactly when the bytes are (bytes are never repaired or replaced:
//   invalid input gives an equally invalid literal).
// EscapeJsonString takes a host string, which holds UTF-8 only (bytes that are not become U+FFFD when
// the string is made), so its literal is always valid UTF-8 and reads back as the host string's text.
// Inputs are also repeated past the escaper's 16 KiB scan pieces, so its piece edges are crossed.

#include <rapidjson/encodings.h>
#include <rapidjson/reader.h>

#include <string>

#include "FuzzSupport.hpp"
#include "bridge/JsonEscape.hpp"

namespace {

using MivoFuzz::Shown;

MIVO_FUZZ_PLAIN std::string PlainLiteral(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char b : text) {
        const auto c = static_cast<unsigned char>(b);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += b;
        }
    }
    return out + "\"";
}

// Collects the one string of a document that is a single string.
struct StringCatcher : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StringCatcher> {
    std::string text;
    int strings = 0;
    bool String(const char* s, rapidjson::SizeType length, bool) {
        text.assign(s, length);
        ++strings;
        return true;
    }
    bool Default() { return false; }
};

bool ReadLiteral(const std::string& literal, std::string& text) {
    rapidjson::Reader reader;
    rapidjson::StringStream stream(literal.c_str());
    StringCatcher catcher;
    const bool ok =
        !reader.Parse(stream, catcher).IsError() && catcher.strings == 1 && stream.Tell() == literal.size();
    text = std::move(catcher.text);
    return ok;
}

// The literal is exactly what the plain escaper writes; answers it.
std::string CheckLiteral(std::string_view input, const std::string& bytes) {
    std::string expected = PlainLiteral(input);
    FUZZ_CHECK(bytes == expected, "\"%s\" escaped as \"%s\", expected \"%s\"", Shown(input).c_str(),
               Shown(bytes).c_str(), Shown(expected).c_str());
    return expected;
}

void Check(std::string_view input) {
    std::string appended = "x(";
    AppendJsonStringLiteral(appended, input);
    const std::string expected = CheckLiteral(input, appended.substr(2));
    FUZZ_CHECK(appended.compare(0, 2, "x(") == 0, "appending the literal changed what was there");

    std::string read;
    FUZZ_CHECK(ReadLiteral(expected, read), "the literal \"%s\" is not JSON", Shown(expected).c_str());
    FUZZ_CHECK(read == input, "the literal reads back as \"%s\"", Shown(read).c_str());

    FUZZ_CHECK(MivoFuzz::IsValidUtf8(expected) == MivoFuzz::IsValidUtf8(input),
               "the literal's bytes and the input differ in being UTF-8");

    // Through a host string: the text it holds, always UTF-8.
    const GS::UniString text(input);
    const std::string literal = EscapeJsonString(text).Utf8();
    CheckLiteral(text.Utf8(), literal);
    FUZZ_CHECK(text.Utf8() == MivoFuzz::PlainRepairUtf8(input), "the host string holds other text");
    FUZZ_CHECK(MivoFuzz::IsValidUtf8(literal) && ReadLiteral(literal, read) && read == text.Utf8(),
               "the literal of a host string does not read back as its text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = MivoFuzz::AsText(data, size);
    Check(input);
    // A first byte of 0xFF asks for the rest repeated past the first scan piece; only the literal is
    // compared there (reading it back is the same work as above, 16 KiB at a time).
    if (size > 1 && data[0] == 0xFF) {
        const std::string_view unit = input.substr(1);
        std::string longer;
        while (longer.size() < 16384 + 2 * size)
            longer.append(unit);
        std::string literal;
        AppendJsonStringLiteral(literal, longer);
        CheckLiteral(longer, literal);
    }
    return 0;
}
