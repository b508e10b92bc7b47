#include "net/Base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string text;
    std::string bytes;
};

// The decoding rule one byte at a time, as plainly as it can be written: the oracle for the decoder's
// faster paths.
std::string ReferenceDecode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t start = 0;
    if (text.size() >= 7 && text.find("base64,") != std::string::npos) start = text.find("base64,") + 7;
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '=') break;
        const std::size_t value = alphabet.find(text[i]);
        if (value == std::string::npos) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string RandomBytes(std::mt19937& random, std::size_t length) {
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

} // namespace

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
    const std::vector<Case> cases = {{"", ""},
                                     {"Zg==", "f"},
                                     {"Zm8=", "fo"},
                                     {"Zm9v", "foo"},
                                     {"Zm9vYg==", "foob"},
                                     {"Zm9vYmE=", "fooba"},
                                     {"Zm9vYmFy", "foobar"},
                                     {"+/8=", "\xFB\xFF"},
                                     {"AAAA", std::string(3, '\0')}};
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(Base64Encode(nullptr, 0), "");
    const std::string long64 = Base64Encode(std::string(1000, 'x'));
    EXPECT_EQ(long64.size(), 1336u);
    EXPECT_EQ(long64.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, DecoderIsLenient) {
    const std::vector<Case> cases = {
        {"data:image/png;base64,TWFu", "Man"}, // a data URL
        {"TWFu", "Man"},                       // short text: no marker search needed
        {"base64,", ""},                       // the marker alone
        {"xyzbase64,TWFu", "Man"},             // the marker is honoured wherever it is
        {"TWFubase64,TQ==", "M"},              // ... even after data
        {"TW\r\nFu\n", "Man"},                 // line breaks
        {" T W\tF u ", "Man"},                 // spaces and tabs
        {"TQ==TWFu", "M"},                     // everything after the first "=" is ignored
        {"TWE=TWFu", "Ma"},                    // ... including a second padded text
        {"=TWFu", ""},                         // "=" first: nothing
        {"TW-F_u", "Man"},                     // URL-safe characters are skipped
        {"TW\xC3\xA9\x80"
         "Fu",
         "Man"},                                                            // so are bytes of 128 and more
        {"TWF", "Ma"},                                                      // leftover bits are dropped
        {"TW", "M"},                                                        // ...
        {"T", ""},                                                          // ...
        {"!!!", ""},                                                        // nothing in the alphabet
        {"data:;base64,TWFu base64,TQ==", ReferenceDecode("TWFubase64TQ")}, // only the first marker counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, RoundTripsAnyInput) {
    std::mt19937 random(20261212);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n)
        lengths.push_back(n);
    for (std::size_t n : {1000u, 4095u, 65536u, 1000001u, 3u << 20})
        lengths.push_back(n);
    for (std::size_t length : lengths) {
        const std::string bytes = RandomBytes(random, length);
        const std::string text = Base64Encode(bytes);
        ASSERT_EQ(text.size(), (length + 2) / 3 * 4) << length;
        ASSERT_EQ(Base64Decode(text), bytes) << length;
        // A data URL decodes exactly as its bare text.
        ASSERT_EQ(Base64Decode("data:image/jpeg;base64," + text), bytes) << length;
        // Line breaks every 76 characters do not change the result.
        std::string wrapped;
        for (std::size_t i = 0; i < text.size(); i += 76)
            wrapped += text.substr(i, 76) + "\r\n";
        ASSERT_EQ(Base64Decode(wrapped), bytes) << length;
    }
}

// Texts mixing alphabet characters with the bytes to skip, in every arrangement: the decoder must agree
// with the byte-by-byte rule wherever its fast path starts and stops.
TEST(Base64, DecoderAgreesWithTheByteRuleOnMixedText) {
    std::mt19937 random(4);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string junk = " \r\n\t-_.:,\x80\xFF";
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = random() % 200;
        const unsigned junkPerMille = random() % 4 == 0 ? 0 : random() % 300;
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned roll = random() % 1000;
            if (roll < 3)
                text += '=';
            else if (roll < 6)
                text += "base64,";
            else if (roll < 6 + junkPerMille)
                text += junk[random() % junk.size()];
            else
                text += alphabet[random() % 64];
        }
        if (round % 10 == 0) text = "data:x;base64," + text;
        ASSERT_EQ(Base64Decode(text), ReferenceDecode(text)) << text;
    }
}

// Plain Base64 is what can be decoded piece by piece: its digits must give the decoder's bytes, in
// the announced number, whichever 4-character pieces they are cut into.
TEST(Base64, PlainDigitsDecodeInPiecesToTheWholeText) {
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int plain = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::size_t length = random() % 120;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned roll = random() % 1000;
            text += roll < 4   ? std::string("=")
                    : roll < 6 ? std::string("base64,")
                    : roll < 8 ? std::string("\n")
                               : std::string(1, alphabet[random() % 64]);
        }
        if (round % 3 == 0) text = "data:image/png;base64," + text;
        if (round % 5 == 0) text += std::string(random() % 3, '=');
        std::string_view digits;
        if (!FindPlainBase64(text, digits)) continue;
        ++plain;
        const std::string expected = ReferenceDecode(text);
        ASSERT_EQ(expected.size(), digits.size() * 3 / 4) << text;
        std::string pieces;
        for (std::size_t at = 0; at < digits.size();) {
            const std::size_t piece = std::min<std::size_t>(4 * (1 + random() % 5), digits.size() - at);
            Base64DecodeAppend(digits.substr(at, piece), pieces);
            at += piece;
        }
        ASSERT_EQ(expected, pieces) << text;
    }
    EXPECT_GT(plain, 1000); // the generator must reach both answers
    const struct {
        const char* text;
        bool plain;
        const char* digits;
    } cases[] = {
        {"TWFu", true, "TWFu"},
        {"TQ==", true, "TQ"},
        {"data:image/png;base64,TWE=", true, "TWE"},
        {"xx base64,TWFu", true, "TWFu"}, // everything before the marker is ignored
        {"", true, ""},
        {"TW Fu", false, ""},
        {"TQ==TQ", false, ""}, // the decoder would ignore what follows "="
        {"TWFu\xC3\xA9", false, ""},
        {"base64,TW,Fu", false, ""},
    };
    for (const auto& c : cases) {
        std::string_view digits = "untouched";
        EXPECT_EQ(c.plain, FindPlainBase64(c.text, digits)) << c.text;
        if (c.plain) {
            EXPECT_EQ(c.digits, digits) << c.text;
        }
    }
    // Long texts go through the wide scan: a stray byte anywhere is found.
    std::string wide(1000, 'A');
    std::string_view digits;
    EXPECT_TRUE(FindPlainBase64(wide, digits));
    EXPECT_EQ(1000u, digits.size());
    for (std::size_t at : {0u, 15u, 16u, 17u, 500u, 999u}) {
        for (char stray : {'-', '\x80', '\xFF', '@', '[', '`', '{', ':'}) {
            std::string text = wide;
            text[at] = stray;
            EXPECT_FALSE(FindPlainBase64(text, digits)) << at << " " << int(stray);
        }
    }
}

TEST(Base64, DecodeAppendKeepsWhatWasThere) {
    std::string body = "--boundary\r\n";
    EXPECT_EQ(Base64DecodeAppend("data:image/png;base64,TWFu", body), 3u);
    EXPECT_EQ(body, "--boundary\r\nMan");
    EXPECT_EQ(Base64DecodeAppend("TQ==xyzbase64,TWE=", body), 2u); // a marker after "=" still counts
    EXPECT_EQ(body, "--boundary\r\nManMa");
    EXPECT_EQ(Base64DecodeAppend("!!", body), 0u);
    EXPECT_EQ(body, "--boundary\r\nManMa");
}
