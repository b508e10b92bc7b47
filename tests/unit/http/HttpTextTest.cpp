#include <gtest/gtest.h>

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
