#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/MivoHttp.hpp"
#include "net/ServiceHost.hpp"

namespace {

TEST(Utf8ToWide, ConvertsAndReplacesWhatIsNotUtf8) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"", u""},
        {"Mivo 1.0.0", u"Mivo 1.0.0"},
        {"Dostępna wersja: Spróbuj", u"Dostępna wersja: Spróbuj"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // a surrogate pair
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong "/": both bytes invalid
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xE2\x82", u"\uFFFD"},                 // cut short: one replacement for the part
        {"\xE2\x82x", u"\uFFFDx"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, Utf8ToWide(c.in));
    }
}

// The wide conversion and the host string read bytes that are not UTF-8 alike (U+FFFD for each
// maximal invalid part), so a text means the same whether it goes to a wide interface or the page.
TEST(Utf8ToWide, AgreesWithTheHostStringOnAnyBytes) {
    std::mt19937 random(11);
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                         0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                         0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 100000; ++round) {
        std::string bytes(random() % 9, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 2 != 0 ? interesting[random() % sizeof interesting] : random());
        const GS::UniString text{std::string(bytes)};
        ASSERT_EQ(Utf8ToWide(bytes), Utf8ToWide(text.Utf8())) << ::testing::PrintToString(bytes);
    }
}

TEST(ToUtf8, GivesTheHostStringsBytes) {
    EXPECT_EQ("", ToUtf8(GS::UniString()));
    EXPECT_EQ("zażółć & ?", ToUtf8(GS::UniString("zażółć & ?")));
}

TEST(ServiceHostName, BareFormDropsOnlyTheWwwLabel) {
    const std::string host = ServiceHost;
    ASSERT_EQ(0u, host.rfind("www.", 0)) << "the configured host is expected in its www form";
    EXPECT_EQ(host.substr(4), ServiceHostBare);
}

} // namespace
