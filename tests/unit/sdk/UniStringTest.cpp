#include "GS/UniString.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using GS::UniString;

TEST(UniString, ToLowerCase) {
    struct Case {
        const char* text;
        const char* lower;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"HTTPS://WWW.Mivo.TEST/Path?Q=A", "https://www.mivo.test/path?q=a"},
        {"\xC5\xBB\xC3\x93\xC5\x81\xC4\x86 \xC4\x84\xC4\x98\xC5\x83\xC5\x9A\xC5\xB9", // ŻÓŁĆ ĄĘŃŚŹ
         "\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xC4\x85\xC4\x99\xC5\x84\xC5\x9B\xC5\xBA"},
        {"\xC3\x91\xC3\x80\xC3\x88\xC3\x8C\xC3\x92\xC3\x99", // ÑÀÈÌÒÙ
         "\xC3\xB1\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2\xC3\xB9"},
        {"\xC3\x97\xC3\x9F", "\xC3\x97\xC3\x9F"},                           // × and ß have no lower case
        {"\xC5\xB8\xC4\xB0", "\xC3\xBFi"},                                  // Ÿ İ
        {"\xCE\x91\xCE\xA9\xCE\x86", "\xCE\xB1\xCF\x89\xCE\xAC"},           // ΑΩΆ
        {"\xD0\x90\xD0\xAF\xD0\x81", "\xD0\xB0\xD1\x8F\xD1\x91"},           // АЯЁ
        {"\xF0\x9F\x98\x80X\xE2\x82\xAC", "\xF0\x9F\x98\x80x\xE2\x82\xAC"}, // 😀 and € pass through
        {"A\xC3\x28Z\xFF", "a\xEF\xBF\xBD\x28z\xEF\xBF\xBD"},               // broken sequences: U+FFFD
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniString(c.text).ToLowerCase(), c.lower) << c.text;
}

TEST(UniString, GetLengthCountsUtf16Units) {
    struct Case {
        const char* text;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", 4}, // żółć
        {"\xE2\x82\xAC", 1},                     // €
        {"a\xF0\x9F\x98\x80"
         "b",
         4}, // 😀 is a surrogate pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniString(c.text).GetLength(), c.length) << c.text;
}

TEST(UniString, BeginsWithIsExactAndCaseSensitive) {
    struct Case {
        const char* text;
        const char* prefix;
        bool begins;
    };
    const std::vector<Case> cases = {
        {"https://www.mivo.test/", "https://", true},
        {"https://www.mivo.test/", "HTTPS://", false},
        {"abc", "", true},
        {"", "", true},
        {"", "a", false},
        {"ab", "abc", false},
        {"\xC5\xBC\xC3\xB3\xC5\x82", "\xC5\xBC", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniString(c.text).BeginsWith(c.prefix), c.begins) << c.text << " / " << c.prefix;
}

TEST(UniString, Utf8RoundTripAndMoves) {
    const std::string bytes("a\0b\xC5\xBC\xE2\x82\xAC", 8);
    UniString text{std::string(bytes)};
    EXPECT_EQ(text.GetByteLength(), 8u);
    EXPECT_EQ(std::string(text.ToCStr().Get(), text.ToCStr().GetLength()), bytes);
    EXPECT_EQ(text.ReleaseUtf8(), bytes);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(UniString(static_cast<const char*>(nullptr)), "");
    EXPECT_TRUE(UniString("x") == "x");
    EXPECT_TRUE(UniString("x") != "X");
    EXPECT_EQ(UniString("ab") + "c" + UniString("d"), "abcd");
}

// Bytes become host text as UTF-8 whichever way they come in; each maximal invalid part (the longest
// start of a well-formed sequence, or else one byte) reads as one U+FFFD.
TEST(UniString, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"a\xFF"
         "b",
         "a" + R + "b"},
        {"\xFE\xFF", R + R},
        {"\x80", R},         // a continuation byte alone
        {"\xC0\xAF", R + R}, // overlong "/": both bytes
        {"\xC1\xBF", R + R},
        {"\xE0\x80\xAF", R + R + R},      // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},      // an encoded surrogate
        {"\xED\x9F\xBF", "\xED\x9F\xBF"}, // U+D7FF, just below the surrogates
        {"\xE2\x82", R},                  // cut short: one for the part
        {"\xE2\x82x", R + "x"},
        {"\xF0\x9F\x98", R},
        {"\xF0\x9F\x98\x80\xF0\x9F", "\xF0\x9F\x98\x80" + R},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}, // U+10FFFF
        {"\xF4\x90\x80\x80", R + R + R + R},      // above U+10FFFF
        {"\xF5\x80", R + R},
        {"\xEF\xBF\xBD", R}, // U+FFFD itself is text
        {"\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9"},
        {std::string("a\0\xFF", 3), std::string("a\0", 2) + R},
        // Past the blocks of plain text that are checked at once, and at their edges.
        {std::string(63, 'x') + "\xFF" + std::string(70, 'y') + "\xC3",
         std::string(63, 'x') + R + std::string(70, 'y') + R},
        {std::string(16, 'x') + "\xC3\xA9" + std::string(15, 'y') + "\x80",
         std::string(16, 'x') + "\xC3\xA9" + std::string(15, 'y') + R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(UniString(std::string(c.bytes)).Utf8(), c.text);
        EXPECT_EQ(UniString(c.bytes).Utf8(), c.text);
        EXPECT_EQ(UniString(std::string_view(c.bytes)).Utf8(), c.text);
        EXPECT_EQ(UniString(c.bytes.data(), c.bytes.size()).Utf8(), c.text);
        if (c.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(UniString(c.bytes.c_str()).Utf8(), c.text);
            UniString appended("<");
            appended += c.bytes.c_str();
            EXPECT_EQ(appended.Utf8(), "<" + c.text);
            EXPECT_EQ((UniString(">") + c.bytes.c_str()).Utf8(), ">" + c.text);
        }
        UniString appended("<");
        appended.Append(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(appended.Utf8(), "<" + c.text);
    }
    // Halves of one character appended one after the other are each invalid on their own.
    UniString halves("\xE2\x82");
    halves.Append("\xAC", 1);
    EXPECT_EQ(halves.Utf8(), R + R);
}
