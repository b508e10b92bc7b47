// The add-on's page calls and argument reading against a real page in the headless browser: what
// the add-on sends must arrive in the page's JavaScript exactly as sent.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DG/Dialog.hpp"
#include "DG/HostControl.hpp"
#include "GS/ClassCastException.hpp"
#include "GS/Guid.hpp"
#include "GS/ObjectState.hpp"
#include "TestSupport.hpp"
#include "bridge/BridgeArguments.hpp"
#include "bridge/MivoBridge.hpp"
#include "bridge/PageCalls.hpp"
#include "os/Files.hpp"
#include "panel/MivoBrowser.hpp"
#include "JSON/Conversion.hpp"

namespace {

// Drives the add-on's page calls against a real page in the headless browser and reads back what
// that page's JavaScript recorded. Loads is the host's page observer for as long as it lives, and
// it collects load and error reports. The fixture loads a page whose receiver functions push their
// arguments into a global array named got, then waits for the load. Got and PageString read
// results back through the engine's own output and the library's JSON reader, so the test does not
// decode page values with its own code. A last, separate test checks how bridge arguments are read
// for each kind of value.
class Loads : public DG::Host::PageObserver {
public:
    Loads() { DG::Host::SetPageObserver(this); }
    ~Loads() override { DG::Host::SetPageObserver(nullptr); }
    void PageLoaded(DG::BrowserBase&, const std::string& url, bool failed) override {
        loads.push_back(url + (failed ? " (failed)" : ""));
    }
    void PageError(DG::BrowserBase&, const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> loads, errors;
};

// Checks done before the deadline, so a condition that becomes true on the last slice still
// counts; otherwise events are processed in 10 ms slices and false is answered after 20 seconds.
bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        DG::Host::ProcessEvents(std::chrono::milliseconds(10));
    }
    return true;
}

// A palette without resources: the browser item is all that matters here.
struct PagePalette : DG::Palette {
    PagePalette()
        : DG::Palette(RS::kNoModule, 32500, RS::kNoModule,
                      GS::Guid("{0B1C2D3E-4F50-4612-8734-95A6B7C8D9E0}")) {}
};

class BridgePage : public ::testing::Test {
protected:
    MivoTest::TempFolder folder;
    MivoTest::TempFolder data;
    // Members are built in declaration order, so LOCALAPPDATA already points at the temporary
    // folder when the browser and bridge are constructed, and log is observing before the page
    // loads.
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    Loads log;
    PagePalette palette;
    MivoBrowser browser{palette, 1};
    MivoBridge bridge{&browser, GS::UniString("en"), GS::UniString("1.0.0")};

    void SetUp() override {
        DG::Host::SetMainThread();
        const std::string page = folder / "page.html";
        MivoTest::WriteFile(page, "<html><script>"
                                  "var got = [];"
                                  "function receiveApiResponse(a, b) { got.push(['response', a, b]); }"
                                  "function receiveApiError(a, b) { got.push(['error', a, b]); }"
                                  "function receiveCapture(a, b) { got.push(['capture', a, b]); }"
                                  "function setLanguage(a) { got.push(['language', a]); }"
                                  "function setBridgeInfo(a) { got.push(['info', a]); }"
                                  "</script></html>");
        ASSERT_TRUE(browser.LoadURL(GS::UniString(MivoOs::FileUrlFromPath(page))));
        ASSERT_TRUE(RunUntil([&] { return !log.loads.empty(); }));
        // Only one load may have been reported; the first URL is streamed so the failure shows
        // which page arrived first.
        ASSERT_EQ(log.loads.size(), 1u) << log.loads.front();
    }

    // What the page recorded, as JSON (the engine's own JSON.stringify).
    std::string Got() {
        // The page's array is wrapped as member v of an object before parsing, so a stringify
        // result that is not valid JSON fails the kNoError check.
        std::string json, error;
        EXPECT_TRUE(DG::Host::EvaluateInPage(browser, "JSON.stringify(got)", &json, &error)) << error;
        GS::ObjectState wrapper;
        EXPECT_EQ(JSON::ConvertToObjectState(GS::UniString("{\"v\":" + json + "}"), wrapper), JSON::kNoError);
        GS::UniString text;
        wrapper.Get("v", text);
        return text.Utf8();
    }

    // One string the page holds, decoded by a JSON reader that is not ours.
    std::string PageString(const std::string& expression) {
        // The parentheses make the braces an object literal rather than a block, so the engine
        // returns the object and its v member.
        std::string json, error;
        EXPECT_TRUE(DG::Host::EvaluateInPage(browser, "({v:" + expression + "})", &json, &error)) << error;
        GS::ObjectState record;
        EXPECT_EQ(JSON::ConvertToObjectState(GS::UniString(json), record), JSON::kNoError);
        GS::UniString text;
        // The message is cut to 200 characters so a 20 MB value does not flood the output.
        EXPECT_TRUE(record.Get("v", text)) << json.substr(0, 200);
        return text.Utf8();
    }
};

TEST_F(BridgePage, TextsArriveExactlyAsSent) {
    // Covers the empty text, JSON with quotes, backslashes and CR LF, control bytes with an
    // embedded NUL (the explicit length 10 keeps the bytes after it), UTF-8 with U+2028 and U+2029
    // beside HTML-like text, and literal backslash escapes that must stay as typed.
    const std::vector<std::string> texts = {
        "",
        "{\"a\":\"quote \\\" and backslash \\\\\",\n\t\"b\":[1,2]}\r\n",
        std::string("\x01\x08\x1f\x7f \x00 end", 10),
        "caf\xc3\xa9 \xe2\x80\xa8 line sep \xe2\x80\xa9 para sep </script><!-- & '",
        "\\u0041 is not A, \\n is not a line feed",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CallReceiveApiResponse(bridge, GS::UniString("id-" + std::to_string(i)), GS::UniString(texts[i]));
        // Each call is checked right away against the newest entry, so one text's result cannot
        // hide another's.
        EXPECT_EQ(PageString("got[got.length-1][1]"), "id-" + std::to_string(i));
        EXPECT_EQ(PageString("got[got.length-1][2]"), texts[i]) << "text " << i;
    }
    // gtest evaluates the streamed front() only when the check fails, that is, only when the list
    // is not empty.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(BridgePage, TwentyMegabytesArriveWhole) {
    // 20u << 20 is 20,971,520 bytes. Every 4099th byte is replaced with one of seven characters.
    // Because 4099 leaves 4 when divided by 7, the picks run 0, 4, 1, 5, 2, 6, 3, so all seven
    // appear.
    std::string big(20u << 20, 'Q');
    for (std::size_t i = 0; i < big.size(); i += 4099)
        big[i] = "\"\\\n\x01/+="[i % 7];
    CallReceiveApiError(bridge, GS::UniString("big"), GS::UniString(big));
    // Comparing the length first gives a readable failure; String() turns the number into text for
    // PageString.
    EXPECT_EQ(PageString("String(got[0][2].length)"), std::to_string(big.size()));
    // EXPECT_TRUE on == keeps a failure from printing both 20 MB strings.
    EXPECT_TRUE(PageString("got[0][2]") == big);
}

TEST_F(BridgePage, EachCallReachesItsFunction) {
    CallReceiveApiResponse(bridge, GS::UniString("1"), GS::UniString("{}"));
    CallReceiveApiError(bridge, GS::UniString("2"), GS::UniString("Network error"));
    CallReceiveCapture(bridge, GS::UniString("iVBOR"), GS::UniString("image/png"));
    // An empty image reaches the page as null for both arguments, and the MIME type is dropped as
    // well.
    CallReceiveCapture(bridge, GS::UniString(), GS::UniString("image/png"));
    CallSetLanguage(bridge, GS::UniString("pl"));
    CallSetBridgeInfo(bridge, GS::UniString("1.0.0"));
    EXPECT_EQ(Got(), "[[\"response\",\"1\",\"{}\"],[\"error\",\"2\",\"Network error\"],"
                     "[\"capture\",\"iVBOR\",\"image/png\"],[\"capture\",null,null],"
                     "[\"language\",\"pl\"],[\"info\",\"1.0.0\"]]");
}

TEST_F(BridgePage, PageWithoutTheFunctionsIgnoresTheCalls) {
    // The typeof guard in each script turns both calls into no-ops: one name is now undefined, and
    // the other is a number.
    ASSERT_TRUE(DG::Host::EvaluateInPage(browser, "receiveApiResponse = undefined; setLanguage = 5", nullptr,
                                         nullptr));
    CallReceiveApiResponse(bridge, GS::UniString("1"), GS::UniString("x"));
    CallSetLanguage(bridge, GS::UniString("pl"));
    EXPECT_EQ(Got(), "[]");
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

// Strings read as their text. A missing reference, numbers, null, undefined and booleans read as
// empty. Arrays and objects throw ClassCastException. For array items, an index past the end reads
// as empty, a nested array throws, and a container that is not an array throws.
TEST(BridgeArguments, ReadingByKind) {
    using Ref = GS::Ref<MivoJsBase>;
    const Ref none;
    const Ref text(new JS::Value("PL"));
    const Ref number(new JS::Value(5));
    const Ref null = JS::Value::Null();
    const Ref undefined(new JS::Value());
    const Ref flag(new JS::Value(true));
    GS::Ref<JS::Array> array(new JS::Array());
    array->AddItem(text);
    array->AddItem(number);
    array->AddItem(GS::Ref<JS::Base>(new JS::Array()));
    const Ref object(new JS::Object());

    EXPECT_EQ(GetStringArgument(none).Utf8(), "");
    EXPECT_EQ(GetStringArgument(text).Utf8(), "PL");
    for (const Ref& plain : {number, null, undefined, flag})
        EXPECT_EQ(GetStringArgument(plain).Utf8(), "");
    EXPECT_THROW(GetStringArgument(array), GS::ClassCastException);
    EXPECT_THROW(GetStringArgument(object), GS::ClassCastException);

    EXPECT_EQ(GetArrayItemString(none, 0).Utf8(), "");
    EXPECT_EQ(GetArrayItemString(array, 0).Utf8(), "PL");
    EXPECT_EQ(GetArrayItemString(array, 1).Utf8(), ""); // a number
    EXPECT_THROW(GetArrayItemString(array, 2), GS::ClassCastException);
    EXPECT_EQ(GetArrayItemString(array, 3).Utf8(), ""); // past the end
    EXPECT_THROW(GetArrayItemString(text, 0), GS::ClassCastException);
    EXPECT_THROW(GetArrayItemString(object, 0), GS::ClassCastException);
}

} // namespace
