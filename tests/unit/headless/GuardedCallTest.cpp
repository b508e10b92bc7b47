// The guarded page call that the browser makes without handing its literals to the engine's parser:
// which scripts qualify, and that a page sees exactly what the engine itself would have given it.

#include "headless/GuardedCall.hpp"
#include "HeadlessFixture.hpp"
#include "TestSupport.hpp"

using namespace HeadlessTest;

namespace {

TEST(GuardedCallShape, LiteralsAreReadAsJsonStrings) {
    const struct {
        std::string script;
        std::vector<std::string> arguments;
    } cases[] = {
        {"if(typeof f==='function')f(\"a\",\"\")", {"a", ""}},
        {"if(typeof receiveApiResponse==='function')receiveApiResponse(\"r1\",\"{\\\"k\\\":\\\"v\\\"}\")",
         {"r1", "{\"k\":\"v\"}"}},
        {"if(typeof $_1==='function')$_1()", {}},
        {"if(typeof f==='function')f(\"\\t\\n\\r\\\"\\\\\\/\\b\\f\")", {"\t\n\r\"\\/\b\f"}},
        {"if(typeof f==='function')f(\"\\u0001\\u001f\\u00e9\\u2028\\uFFFF\\u0000\")",
         {std::string("\x01\x1f\xc3\xa9\xe2\x80\xa8\xef\xbf\xbf\x00", 11)}},
        {"if(typeof f==='function')f(\"caf\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x80\xa9\x7f\")",
         {"caf\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x80\xa9\x7f"}},
    };
    for (const auto& c : cases) {
        DG::Headless::GuardedCall call;
        ASSERT_TRUE(DG::Headless::ParseGuardedCall(c.script, call)) << c.script;
        ASSERT_EQ(call.arguments.size(), c.arguments.size()) << c.script;
        for (std::size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(std::string(call.arguments[i]), c.arguments[i]) << c.script;
    }
}

// A buffer kept from an earlier call takes the first literal with escapes: same texts, no new memory.
TEST(GuardedCallShape, AKeptBufferTakesTheFirstDecodedLiteral) {
    DG::Headless::GuardedCall call;
    call.reusable.assign(4096, 'x');
    const char* kept = call.reusable.data();
    ASSERT_TRUE(
        DG::Headless::ParseGuardedCall("if(typeof f==='function')f(\"plain\",\"a\\\"b\",\"c\\nd\")", call));
    ASSERT_EQ(call.arguments.size(), 3u);
    EXPECT_EQ(std::string(call.arguments[0]), "plain");
    EXPECT_EQ(std::string(call.arguments[1]), "a\"b");
    EXPECT_EQ(std::string(call.arguments[2]), "c\nd");
    EXPECT_EQ(call.arguments[1].data(), kept);
    // A call without escapes leaves the kept buffer where it was.
    DG::Headless::GuardedCall plain;
    plain.reusable.assign(100, 'y');
    ASSERT_TRUE(DG::Headless::ParseGuardedCall("if(typeof f==='function')f(\"p\")", plain));
    EXPECT_EQ(plain.reusable, std::string(100, 'y'));
}

TEST(GuardedCallShape, AnythingElseIsLeftToTheEngine) {
    const std::string refused[] = {
        "if(typeof f==='function')g(\"a\")",        // another function is called
        "if(typeof f==='function')f(\"a\");",       // more script after the call
        "if(typeof f==='function')f(\"a\", \"b\")", // not as the add-on writes it
        "if(typeof f==='function')f(null,null)",    // not a string
        "if(typeof f==='function')f(1)",            //
        "if(typeof f==='function')f(\"a\nb\")",     // a raw line break ends a literal
        "if(typeof f==='function')f(\"a\x01\")",    // raw control characters
        "if(typeof f==='function')f(\"\\ud800\")",  // half a surrogate pair
        "if(typeof f==='function')f(\"\\ud83d\\ude00\")",
        "if(typeof f==='function')f(\"\\v\\x41\")",         // escapes that are JavaScript's, not JSON's
        "if(typeof f==='function')f(\"\\u12\")",            //
        "if(typeof f==='function')f(\"\xc3\")",             // not UTF-8: cut short,
        "if(typeof f==='function')f(\"\xed\xa0\x80\")",     // a surrogate,
        "if(typeof f==='function')f(\"\xc0\x80\")",         // overlong,
        "if(typeof f==='function')f(\"\xf4\x90\x80\x80\")", // past U+10FFFF
        "if(typeof f==='function')f(\"a\"",                 // unfinished
        "if(typeof f==='function')f(\"a)",                  //
        "if(typeof 1f==='function')1f(\"a\")",              // not a name
        "f(\"a\")",
    };
    for (const std::string& script : refused) {
        DG::Headless::GuardedCall call;
        EXPECT_FALSE(DG::Headless::ParseGuardedCall(script, call)) << script;
    }
}

class GuardedCallInPage : public ::testing::Test {
protected:
    MivoTest::TempFolder folder;
    PageLog log;
    TestPalette palette;
    Recorder recorder;

    void SetUp() override {
        ASSERT_TRUE(palette.browser.RegisterAsynchJSObject(recorder.object));
        const std::string page = "<script>var got = [];"
                                 "function take() { got.push(Array.prototype.slice.call(arguments)); }"
                                 "function strict(a) { 'use strict'; got.push([this === undefined, a]); }"
                                 "function fails(a) { throw new Error('refused ' + a.length); }"
                                 "let later = function (a) { got.push(['later', a]); };"
                                 "</script>";
        ASSERT_TRUE(LoadAndWait(palette.browser, log, WritePage(folder.Path(), "page.html", page)));
    }

    std::string Eval(const std::string& code) {
        std::string json, error;
        if (!DG::Host::EvaluateInPage(palette.browser, code, &json, &error)) return "<error " + error + ">";
        return json;
    }

    // Runs the script as the add-on does, then again through the engine's parser, and answers the
    // JSON of what the page received each time.
    std::pair<std::string, std::string> BothWays(const std::string& script) {
        Eval("got = []");
        EXPECT_TRUE(palette.browser.ExecuteJS(GS::UniString(script)));
        const std::string direct = Eval("got");
        Eval("got = []");
        std::string json, error;
        EXPECT_TRUE(DG::Host::EvaluateInPage(palette.browser, script, &json, &error)) << error;
        return {direct, Eval("got")};
    }
};

std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

TEST_F(GuardedCallInPage, ThePageReceivesWhatTheEngineWouldGiveIt) {
    std::string big;
    for (int i = 0; big.size() < (1u << 20); ++i)
        big += "line " + std::to_string(i) + " \"caf\xc3\xa9\"\t\\ \xf0\x9f\x98\x80\n\x01";
    const std::string scripts[] = {
        "if(typeof take==='function')take(" + Literal("r1") + "," + Literal(big) + ")",
        "if(typeof take==='function')take(" + Literal(std::string("a\0b", 3)) + "," + Literal("") + ")",
        "if(typeof take==='function')take(\"\\u00e9\\u2028\\/\\b\\f\")",
        "if(typeof take==='function')take(\"\\ud83d\\ude00\",\"\\udc00\")", // left to the engine
        "if(typeof strict==='function')strict(\"x\")",                      // `this` as in a plain call
        "if(typeof later==='function')later(\"y\")",                        // a name bound by let
        "if(typeof mivo$0==='function')mivo$0(\"z\")",                      // absent: nothing happens
    };
    DG::Headless::GuardedCall call;
    ASSERT_TRUE(DG::Headless::ParseGuardedCall(scripts[0], call)); // the megabyte goes the short way
    for (const std::string& script : scripts) {
        const auto both = BothWays(script);
        EXPECT_TRUE(both.first == both.second) << script.substr(0, 80) << "\n"
                                               << both.first.substr(0, 200) << "\n"
                                               << both.second.substr(0, 200);
    }
    EXPECT_EQ(BothWays(scripts[4]).first, "[[true,\"x\"]]");
    EXPECT_EQ(BothWays(scripts[5]).first, "[[\"later\",\"y\"]]");
    EXPECT_EQ(BothWays(scripts[6]).first, "[]"); // mivo$0 is not defined
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(GuardedCallInPage, AnExceptionInThePageFunctionIsReportedAndTheScriptFails) {
    EXPECT_FALSE(palette.browser.ExecuteJS(GS::UniString("if(typeof fails==='function')fails(\"abc\")")));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("refused 3"), std::string::npos) << log.errors[0];
    // A name the engine cannot take is its error, as before.
    EXPECT_FALSE(palette.browser.ExecuteJS(GS::UniString("if(typeof if==='function')if(\"a\")")));
    EXPECT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.scripts.size(), 2u); // the observer sees every script as it was given
}

} // namespace
