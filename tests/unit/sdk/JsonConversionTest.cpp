/*
 * Tests JSON::ConvertToObjectState and JSON::CreateFromObjectState on GS::ObjectState: the type
 * each number text becomes, field order and duplicate names, refusal of bad text with an emptied
 * record and an error code, escaping and UTF-8 handling, and exact round trips of doubles and
 * 64-bit integers. Parse and Write wrap the two calls and fail the test on any non-zero result.
 * ReadNumber reads one number back as a double, while ShortestText and JavaScriptText write
 * doubles as two other writers would, so the reader is checked against each form.
 */
#include "JSON/Conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using GS::ObjectState;
using GS::UniString;
using Type = ObjectState::Type;

namespace {

// Expects success and reports the text if not; the state is returned either way, so later checks
// still run on whatever was read.
ObjectState Parse(const std::string& text) {
    ObjectState state;
    EXPECT_EQ(JSON::ConvertToObjectState(UniString(text), state), 0) << text;
    return state;
}

// Compact output unless pretty is set; the text is returned as UTF-8 bytes so it can be compared
// with literals.
std::string Write(const ObjectState& state, bool pretty = false) {
    UniString text;
    EXPECT_EQ(JSON::CreateFromObjectState(state, text, pretty), 0);
    return text.Utf8();
}

// Names come in the order EnumerateFields visits them, which the tests below expect to be text
// order.
std::vector<std::string> FieldNames(const ObjectState& state) {
    std::vector<std::string> names;
    state.EnumerateFields([&](const UniString& name) { names.push_back(name.Utf8()); });
    return names;
}

} // namespace

TEST(JsonConversion, NumberKindsFollowTheText) {
    // An integer with no fraction or exponent is UInt when not negative and Int when negative;
    // "1.0" and "1e3" are Double; 18446744073709551616 is one past the UInt maximum and becomes
    // Double, while -9223372036854775808 still fits Int.
    const ObjectState state = Parse(R"({"zero":0,"pos":42,"neg":-42,"frac":1.0,"exp":1e3,)"
                                    R"("u64max":18446744073709551615,"beyond":18446744073709551616,)"
                                    R"("i64min":-9223372036854775808,"t":true,"f":false,"n":null,)"
                                    R"("s":"x","o":{},"l":[]})");
    const std::vector<std::pair<const char*, Type>> expected = {
        {"zero", Type::UInt},  {"pos", Type::UInt},    {"neg", Type::Int},       {"frac", Type::Double},
        {"exp", Type::Double}, {"u64max", Type::UInt}, {"beyond", Type::Double}, {"i64min", Type::Int},
        {"t", Type::Bool},     {"f", Type::Bool},      {"n", Type::Null},        {"s", Type::String},
        {"o", Type::Object},   {"l", Type::List}};
    for (const auto& [name, type] : expected)
        EXPECT_EQ(state.GetType(name), type) << name;

    std::uint64_t u = 0;
    EXPECT_TRUE(state.Get("u64max", u));
    EXPECT_EQ(u, std::numeric_limits<std::uint64_t>::max());
    std::int64_t i = 0;
    EXPECT_TRUE(state.Get("i64min", i));
    EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());
    // Reading a UInt into a 64-bit signed variable succeeds when the value fits.
    EXPECT_TRUE(state.Get("pos", i)); // an unsigned that fits reads as signed
    EXPECT_EQ(i, 42);
}

TEST(JsonConversion, FieldsEnumerateInTextOrderAndDuplicatesKeepLastValueInFirstPlace) {
    // "z" and "a" appear twice: each name keeps the place of its first occurrence and the value of
    // its last, and the written text shows the same.
    const ObjectState state = Parse(R"({"z":1,"a":{"x":1},"m":2,"a":"last","z":3})");
    EXPECT_EQ(FieldNames(state), (std::vector<std::string>{"z", "a", "m"}));
    UniString a;
    EXPECT_TRUE(state.Get("a", a));
    EXPECT_EQ(a, "last");
    std::int64_t z = 0;
    EXPECT_TRUE(state.Get("z", z));
    EXPECT_EQ(z, 3);
    EXPECT_EQ(Write(state), R"({"z":3,"a":"last","m":2})");
}

TEST(JsonConversion, BadTextLeavesAnEmptyRecordAndReportsError) {
    // 100000 nested brackets must be refused with an error rather than read; the next test shows
    // 200 levels are accepted.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Whitespace only, trailing comma, single quotes, trailing text, two objects, top levels that
    // are not objects, a leading zero, a raw control byte, an unterminated string, and NUL bytes
    // inside the text (the explicit lengths 10 and 9 keep the NUL in the string).
    const std::vector<std::string> texts = {"",
                                            "   ",
                                            "{",
                                            "{\"a\":}",
                                            "{\"a\":1,}",
                                            "{'a':1}",
                                            "{\"a\":1}x",
                                            "{} {}",
                                            "[1,2]",
                                            "\"text\"",
                                            "42",
                                            "null",
                                            "true",
                                            "{\"a\":01}",
                                            "{\"a\":\"\x01\"}",
                                            "{\"a\":\"unterminated}",
                                            deep,
                                            std::string("{}\0{\"b\":1}", 10),
                                            std::string("{\"a\":1\0}", 9)};
    for (const std::string& text : texts) {
        ObjectState state;
        // The record is filled first, so the check below shows a failed read empties it instead of
        // keeping old fields.
        state.Add("before", true);
        EXPECT_NE(JSON::ConvertToObjectState(UniString(text), state), 0) << text.substr(0, 40);
        EXPECT_TRUE(state.IsEmpty()) << text.substr(0, 40);
    }
    ObjectState state;
    // Well-formed text whose top level is not an object gives kErrNotAnObject; text cut off
    // mid-object gives kErrInvalidText.
    EXPECT_EQ(JSON::ConvertToObjectState(UniString("[1]"), state), JSON::kErrNotAnObject);
    EXPECT_EQ(JSON::ConvertToObjectState(UniString("{\"a\":"), state), JSON::kErrInvalidText);
}

TEST(JsonConversion, DeepButReasonableNestingParses) {
    // 200 levels read as a list and write back byte for byte.
    const std::string text = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
    const ObjectState state = Parse(text);
    EXPECT_EQ(state.GetType("a"), Type::List);
    EXPECT_EQ(Write(state), text);
}

TEST(JsonConversion, CompactWritingIsCanonical) {
    ObjectState state;
    EXPECT_EQ(Write(state), "{}");
    const std::string text = R"({"b":1,"a":"q\"b\\s\n\t\u0001","n":null,"neg":-7,"d":2.5,)"
                             R"("l":[1,-2,0.5,true,false,null,"s",{"k":"v"},[]],"o":{"p":{}}})";
    EXPECT_EQ(Write(Parse(text)), text);
    // Whitespace in the input does not survive; the pretty form reads back to the same record.
    const ObjectState spaced = Parse(" {\n \"b\" : 1 ,\t\"a\" : [ 1 , 2 ] }\r\n");
    EXPECT_EQ(Write(spaced), R"({"b":1,"a":[1,2]})");
    // The pretty form must contain at least one newline and still read back to the same record.
    const std::string pretty = Write(spaced, true);
    EXPECT_NE(pretty.find('\n'), std::string::npos);
    EXPECT_EQ(Write(Parse(pretty)), R"({"b":1,"a":[1,2]})");
}

// Every control character is escaped wherever it stands in a long text, including the offsets the
// writer scans 16 bytes at a time (the bytes 0x1A..0x1F once went out raw there, which is not JSON).
TEST(JsonConversion, ControlCharactersAreEscapedAtEveryOffset) {
    // Each byte below 0x20 is placed at every position from 0 to 47 of a 64-byte value, which
    // covers three 16-byte blocks; the output must hold no raw control byte and must read back to
    // the same value.
    for (int c = 0; c < 0x20; ++c) {
        for (std::size_t at = 0; at < 48; ++at) {
            std::string value(64, 'a');
            value[at] = static_cast<char>(c);
            ObjectState state;
            state.Add("t", UniString(value));
            const std::string text = Write(state);
            const bool raw = std::any_of(text.begin(), text.end(),
                                         [](char b) { return static_cast<unsigned char>(b) < 0x20; });
            EXPECT_FALSE(raw) << "byte " << c << " at " << at << " written as it is";
            UniString back;
            EXPECT_TRUE(Parse(text).Get("t", back) && back.Utf8() == value) << "byte " << c << " at " << at;
        }
    }
}

TEST(JsonConversion, Utf8BytesPassThroughAndEscapesDecode) {
    // Two-byte and four-byte UTF-8 sequences, given raw.
    const std::string raw = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xF0\x9F\x98\x80";
    const ObjectState state =
        Parse("{\"raw\":\"" + raw + "\",\"esc\":\"\\u00e9\\ud83d\\ude00\",\"nul\":\"a\\u0000b\"}");
    UniString text;
    ASSERT_TRUE(state.Get("raw", text));
    EXPECT_EQ(text.Utf8(), raw);
    ASSERT_TRUE(state.Get("esc", text));
    EXPECT_EQ(text.Utf8(), "\xC3\xA9\xF0\x9F\x98\x80");
    ASSERT_TRUE(state.Get("nul", text));
    EXPECT_EQ(text.Utf8(), std::string("a\0b", 3));
    EXPECT_EQ(Write(state),
              "{\"raw\":\"" + raw + "\",\"esc\":\"\xC3\xA9\xF0\x9F\x98\x80\",\"nul\":\"a\\u0000b\"}");
}

TEST(JsonConversion, DoublesAndIntegersRoundTripExactly) {
    // Includes the smallest subnormal, the smallest normal, the largest double, negative zero and
    // 1e21, where short writers switch to an exponent.
    const std::vector<double> doubles = {
        0.1,  1.0 / 3.0,           1e300, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
        -0.0, 123456789.123456789, 1e21,  100.0};
    ObjectState state;
    for (std::size_t k = 0; k < doubles.size(); ++k)
        state.Add(UniString("d" + std::to_string(k)), doubles[k]);
    state.Add("i", std::numeric_limits<std::int64_t>::min());
    state.Add("u", std::numeric_limits<std::uint64_t>::max());
    const ObjectState back = Parse(Write(state));
    for (std::size_t k = 0; k < doubles.size(); ++k) {
        double d = 0;
        ASSERT_TRUE(back.Get(UniString("d" + std::to_string(k)), d)) << k;
        // Bits are compared with memcmp so that -0.0 and 0.0 count as different, which operator==
        // would not.
        EXPECT_EQ(std::memcmp(&d, &doubles[k], sizeof d), 0) << doubles[k];
        EXPECT_EQ(back.GetType(UniString("d" + std::to_string(k))), Type::Double);
    }
    // Comparing whole records also covers the 64-bit signed minimum and unsigned maximum.
    EXPECT_EQ(back, state);
}

TEST(JsonConversion, NonFiniteNumberIsNotWritten) {
    ObjectState state;
    // NaN has no JSON form: writing fails with kErrNotWritable and the output string keeps its
    // earlier content.
    state.Add("bad", std::nan(""));
    UniString out("kept");
    EXPECT_EQ(JSON::CreateFromObjectState(state, out, false), JSON::kErrNotWritable);
    EXPECT_EQ(out, "kept");
}

TEST(JsonConversion, TwentyMegabyteStringRoundTripsByteIdentical) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 20 MiB drawn from 64 characters that need no escaping, with a fixed seed so every run uses
    // the same text.
    std::string big(20u << 20, '\0');
    std::mt19937 random(7);
    for (char& c : big)
        c = kAlphabet[random() % 64];
    // Three characters that must be escaped, placed near the start, in the middle and as the very
    // last byte.
    big[12345] = '"'; // a few characters that need escaping, far apart
    big[10u << 20] = '\\';
    big[big.size() - 1] = '\n';

    ObjectState state;
    state.Add("prompt", "x");
    state.Add("image", UniString(std::string(big)));
    UniString text;
    ASSERT_EQ(JSON::CreateFromObjectState(state, text, false), 0);
    ObjectState back;
    ASSERT_EQ(JSON::ConvertToObjectState(text, back), 0);
    UniString image;
    ASSERT_TRUE(back.Get("image", image));
    // EXPECT_TRUE on == is used so a failure does not print 20 MiB of text.
    EXPECT_TRUE(image.Utf8() == big);
    EXPECT_EQ(FieldNames(back), (std::vector<std::string>{"prompt", "image"}));
}

// An escape of half a surrogate pair on its own names no character: it reads as U+FFFD, in names and
// values alike, as do bytes of the text that are not UTF-8 (the host string reads them so).
TEST(JsonConversion, LoneSurrogatesAndInvalidBytesReadAsReplacementCharacters) {
    // R is the UTF-8 form of U+FFFD.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string value; // the JSON string's content
        std::string text;  // what the record holds
    };
    // A lone half becomes R while a following complete pair still becomes one four-byte character;
    // an escaped backslash keeps the next "u" as plain text; each byte of invalid UTF-8 becomes
    // its own R, so three such bytes give three.
    const std::vector<Case> cases = {
        {"\\udc00", R},
        {"\\ud800", R},
        {"a\\ud800x", "a" + R + "x"},
        {"\\ud800\\u0041", R + "A"},
        {"\\ud800\\ud800\\udc00", R + "\xF0\x90\x80\x80"},
        {"\\udc00\\ud800", R + R},
        {"\\uDBFF\\uDFFF", "\xF4\x8F\xBF\xBF"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        {"\\\\ud800", "\\ud800"},  // an escaped backslash, then plain text
        {"\\\\\\ud800", "\\" + R}, // an escaped backslash, then a lone half
        {"\\ud800\\\\udc00", R + "\\udc00"},
        {"\\ud800\\n", R + "\n"},
        {"\xFF", R},
        {"\xED\xA0\x80", R + R + R},
        {std::string(1u << 20, 'A') + "\\udfff", std::string(1u << 20, 'A') + R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 40));
        // The same content is used as the value of "v" and inside the second field name, so both
        // paths of the reader are checked.
        const ObjectState state = Parse("{\"v\":\"" + c.value + "\",\"n" + c.value + "\":1}");
        UniString text;
        ASSERT_TRUE(state.Get("v", text));
        EXPECT_TRUE(text.Utf8() == c.text);
        EXPECT_TRUE(FieldNames(state).at(1) == "n" + c.text);
    }
}

namespace {

// The number a JSON text holds, as the double it names (integers are converted to the nearest).
double ReadNumber(const std::string& text, Type* type = nullptr) {
    // The text is wrapped as field "v"; a failed read is reported and the result stays NaN.
    ObjectState state;
    EXPECT_EQ(JSON::ConvertToObjectState(UniString("{\"v\":" + text + "}"), state), 0) << text;
    if (type != nullptr) *type = state.GetType("v");
    double d = std::nan("");
    std::uint64_t u = 0;
    std::int64_t i = 0;
    // Integers are converted with static_cast, so a UInt above 2^53 rounds to the nearest double,
    // as the cases below expect.
    if (state.GetType("v") == Type::UInt && state.Get("v", u)) return static_cast<double>(u);
    if (state.GetType("v") == Type::Int && state.Get("v", i)) return static_cast<double>(i);
    state.Get("v", d);
    return d;
}

// Compares bit patterns, so zero's sign counts.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The shortest text that reads back as d, in C++'s form ("1e+21", "123").
std::string ShortestText(double d) {
    // std::to_chars without a format gives the shortest text that reads back to the same double.
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, r.ptr);
}

// What JavaScript's JSON.stringify writes for d: the same shortest digits, plain from 1e-7 to 1e21
// (big integers padded with zeros), else with an exponent ("1e+21", "5e-324"); -0 as "0".
std::string JavaScriptText(double d) {
    // Both zeros give "0", so the sign of -0 is lost; the caller skips zero for this reason.
    if (d == 0) return "0";
    char buffer[64];
    // The shortest digits in scientific form, e.g. 123.45 gives "1.2345e+02".
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(d), std::chars_format::scientific);
    const std::string s(buffer, r.ptr);
    const std::size_t e = s.find('e');
    std::string digits = s.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int k = static_cast<int>(digits.size());
    // For "1.2345e+02" the digits are "12345", k is 5 and n is 3, so the value is 0.12345 times
    // 10^3.
    const int n = std::stoi(s.substr(e + 1)) + 1; // the value is 0.digits times 10^n
    std::string out;
    // Each branch with a traced example: 1e20 (k 1, n 21) pads to "100000000000000000000"; 123.45
    // (n 3) splits to "123.45"; 0.001 ("1e-03", n -2) gives "0.001"; 1e21 (n 22) and 5e-324 (n
    // -323) fall to the exponent form "1e+21" and "5e-324".
    if (k <= n && n <= 21)
        out = digits + std::string(static_cast<std::size_t>(n - k), '0');
    else if (0 < n && n <= 21)
        out =
            digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    else if (-6 < n && n <= 0)
        out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    else
        out = digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (n - 1 >= 0 ? "+" : "-") +
              std::to_string(std::abs(n - 1));
    return (d < 0 ? "-" : "") + out;
}

} // namespace

// Every number reads as the value its text names: the double nearest to it, or the integer itself.
TEST(JsonConversion, NumbersReadExactly) {
    // The smallest positive subnormal double.
    const double kMin = std::numeric_limits<double>::denorm_min();
    struct Case {
        std::string text;
        Type type;
        double value;
    };
    // Texts that underflow read as zero of the same sign, a halfway case rounds to even, "-0" is
    // UInt and so has no sign, and integers beyond the 64-bit ranges become the nearest Double.
    const std::vector<Case> cases = {
        {"0e-100", Type::Double, 0.0},
        {"0." + std::string(41, '0'), Type::Double, 0.0},
        {"0." + std::string(400, '0') + "1", Type::Double, 0.0},
        {"0.0e99", Type::Double, 0.0},
        {"-0.0", Type::Double, -0.0},
        {"-0e-5", Type::Double, -0.0},
        {"-0", Type::UInt, 0.0}, // an integer: zero has no sign
        {"0", Type::UInt, 0.0},
        {"1e-320", Type::Double, 1e-320},
        {"9.99988867182683e-321", Type::Double, 1e-320},
        {"5e-324", Type::Double, kMin},
        {"4.9406564584124654e-324", Type::Double, kMin},
        {"3e-324", Type::Double, kMin},
        {"2e-324", Type::Double, 0.0}, // nearer to zero than to the smallest subnormal
        {"1e-400", Type::Double, 0.0},
        {"-1e-400", Type::Double, -0.0},
        {"2.2250738585072011e-308", Type::Double, 2.225073858507201e-308},
        {"2.2250738585072014e-308", Type::Double, std::numeric_limits<double>::min()},
        {"1.7976931348623157e308", Type::Double, std::numeric_limits<double>::max()},
        {"-1.7976931348623157E+308", Type::Double, -std::numeric_limits<double>::max()},
        {"0.1", Type::Double, 0.1},
        {"0.30000000000000004", Type::Double, 0.1 + 0.2},
        {"1e23", Type::Double, 1e23},
        {"1e+21", Type::Double, 1e21},
        {"9007199254740993.0", Type::Double, 9007199254740992.0}, // halfway: to even
        {"9007199254740993", Type::UInt, 9007199254740993.0},
        {"-9223372036854775808", Type::Int, -9223372036854775808.0},
        {"-9223372036854775809", Type::Double, -9223372036854775808.0},
        {"18446744073709551615", Type::UInt, 18446744073709551615.0},
        {"18446744073709551616", Type::Double, 18446744073709551616.0},
        {"123456789012345678901234567890", Type::Double, 1.2345678901234568e29},
        {"123456789012345678901234567890.5e-10", Type::Double, 1.2345678901234568e19},
    };
    // Both the type and the exact bits are checked, so a Double zero read as UInt or a lost sign
    // fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        Type type = Type::Undefined;
        const double d = ReadNumber(c.text, &type);
        EXPECT_EQ(type, c.type);
        EXPECT_TRUE(SameBits(d, c.value)) << d << " instead of " << c.value;
    }
    // Beyond the largest double a number cannot be held: the text is refused, as before.
    ObjectState state;
    // Unlike underflow, which gives zero, a value rounding past the largest double is refused with
    // kErrInvalidText.
    EXPECT_EQ(JSON::ConvertToObjectState(UniString("{\"v\":1.7976931348623159e308}"), state),
              JSON::kErrInvalidText);
    EXPECT_EQ(JSON::ConvertToObjectState(UniString("{\"v\":1e400}"), state), JSON::kErrInvalidText);
}

// Doubles of every magnitude, written in the shortest form by C++, by JavaScript's rules and by the
// record's own writer, read back to the same bits.
TEST(JsonConversion, RandomDoublesRoundTripBitForBit) {
    // Fixed seed; 60000 random bit patterns, with NaN and infinities dropped because they cannot
    // be written.
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    for (int k = 0; k < 60000; ++k) {
        std::uint64_t bits = random();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
    for (int k = 0; k < 20000; ++k) // decimal-looking values, as pages write them
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000000001) - 1000000000) /
                         std::pow(10.0, static_cast<double>(random() % 12)));
    for (const double d : values) {
        const std::string shortest = ShortestText(d);
        ASSERT_TRUE(SameBits(ReadNumber(shortest), d)) << shortest;
        const std::string script = JavaScriptText(d);
        // Zero is skipped since JavaScriptText writes -0 as "0", which reads back as UInt 0.
        ASSERT_TRUE(d == 0 || SameBits(ReadNumber(script), d)) << script;
        ObjectState state;
        state.Add("v", d);
        ObjectState back;
        // The record's own writer, read back by its own reader.
        ASSERT_EQ(JSON::ConvertToObjectState(UniString(Write(state)), back), 0);
        double read = std::nan("");
        ASSERT_TRUE(back.Get("v", read));
        ASSERT_TRUE(SameBits(read, d)) << Write(state);
    }
}
