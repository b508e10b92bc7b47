// Registered script objects in headless pages: present before the page's scripts and after every
// reload, page calls converted to host values and delivered on the main loop one at a time, scripts
// run by the host arriving byte for byte.

#include <thread>

#include "GS/ClassCastException.hpp"

#include "HeadlessFixture.hpp"
#include "TestSupport.hpp"

using namespace HeadlessTest;

namespace {

// Each test gets a temporary folder, a log, a palette and a default recorder whose record function
// pages call; the recorder is registered before every test.
class ScriptObjects : public ::testing::Test {
protected:
    MivoTest::TempFolder folder;
    PageLog log;
    TestPalette palette;
    Recorder recorder;

    // ASSERT in SetUp stops the test before its body if registration fails.
    void SetUp() override { ASSERT_TRUE(palette.browser.RegisterAsynchJSObject(recorder.object)); }

    // Loads a page whose script calls sketchup.record(<arguments>) once, and waits for the call.
    GS::Ref<JS::Base> CallWith(const std::string& arguments) {
        // Comparing with the count before the load lets repeated calls overwrite call.html and
        // still wait for their own delivery.
        const std::size_t before = recorder.calls.size();
        const std::string url = WritePage(
            folder.Path(), "call.html", "<html><script>sketchup.record(" + arguments + ");</script></html>");
        EXPECT_TRUE(LoadAndWait(palette.browser, log, url));
        EXPECT_TRUE(RunUntil([&] { return recorder.calls.size() > before; })) << arguments;
        // An empty reference comes back when no call arrived; a call with no argument also
        // delivers one, so the RunUntil check above is what tells the two apart.
        return recorder.calls.size() > before ? recorder.calls.back() : GS::Ref<JS::Base>();
    }
};

// Only a plain value of string type yields text; arrays, objects, empty references and other kinds
// give a marker, so a wrong kind fails the comparison instead of crashing.
std::string StringOf(const GS::Ref<JS::Base>& value) {
    auto v = GS::DynamicCast<JS::Value>(value);
    return v != nullptr && v->GetType() == JS::Value::Type::String ? v->GetString().Utf8() : "<not a string>";
}

} // namespace

// Each of the three loads (two direct, one started by the page itself) must log "object function",
// showing that the object is defined before any page script runs.
TEST_F(ScriptObjects, ObjectIsPresentBeforePageScriptsAndAfterEveryReload) {
    const std::string html = "<script>console.log(typeof sketchup, typeof sketchup.record)</script>";
    const std::string url = WritePage(folder.Path(), "a.html", html);
    ASSERT_TRUE(LoadAndWait(palette.browser, log, url));
    ASSERT_TRUE(LoadAndWait(palette.browser, log, url));
    // A page reached by the page's own navigation has it too.
    const std::string second = WritePage(folder.Path(), "b.html", html);
    ASSERT_TRUE(palette.browser.ExecuteJS(GS::UniString("location.href = 'b.html'")));
    ASSERT_TRUE(RunUntil([&] { return log.loads.size() == 3; }));
    EXPECT_EQ(log.loads.back(), second);
    EXPECT_EQ(log.console,
              (std::vector<std::string>{"object function", "object function", "object function"}));
    // gtest streams the message only on failure, so front() is read only when the list is
    // non-empty.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(ScriptObjects, ObjectRegisteredAfterLoadAppearsInTheCurrentPage) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    // The object is injected into the page already loaded, with no reload.
    Recorder late("late", "ping");
    ASSERT_TRUE(palette.browser.RegisterAsynchJSObject(late.object));
    ASSERT_TRUE(palette.browser.ExecuteJS(GS::UniString("late.ping('x')")));
    ASSERT_TRUE(RunUntil([&] { return late.calls.size() == 1; }));
    EXPECT_EQ(StringOf(late.calls[0]), "x");
}

TEST_F(ScriptObjects, PlainArgumentsKeepTheirKind) {
    struct Case {
        const char* arguments;
        JS::Value::Type type;
        std::string text;
        double number;
        bool flag;
    };
    const Case cases[] = {
        {"'hello'", JS::Value::Type::String, "hello", 0, false},
        {"''", JS::Value::Type::String, "", 0, false},
        {"'zażółć ✓ 😀'", JS::Value::Type::String, "zażółć ✓ 😀", 0, false},
        {"'a\\u0000b'", JS::Value::Type::String, std::string("a\0b", 3), 0, false},
        {"42.5", JS::Value::Type::Number, "", 42.5, false},
        {"-0x10", JS::Value::Type::Number, "", -16, false},
        {"true", JS::Value::Type::Bool, "", 0, true},
        {"false", JS::Value::Type::Bool, "", 0, false},
        {"null", JS::Value::Type::Null, "", 0, false},
        {"undefined", JS::Value::Type::Undefined, "", 0, false},
    };
    for (const Case& c : cases) {
        auto value = GS::DynamicCast<JS::Value>(CallWith(c.arguments));
        ASSERT_NE(value, nullptr) << c.arguments;
        EXPECT_EQ(value->GetType(), c.type) << c.arguments;
        EXPECT_EQ(value->GetString().Utf8(), c.text) << c.arguments;
        EXPECT_EQ(value->GetNumber(), c.number) << c.arguments;
        EXPECT_EQ(value->GetBool(), c.flag) << c.arguments;
    }
}

TEST_F(ScriptObjects, NoArgumentIsAnEmptyReferenceAndSeveralAreAnArray) {
    // No arguments deliver an empty reference, while two or more arrive as an array in call order;
    // asking for index 4 of four items gives an empty reference.
    EXPECT_EQ(CallWith(""), nullptr);
    auto several = GS::DynamicCast<JS::Array>(CallWith("'/api/generate', '{}', 'r1', 'POST'"));
    ASSERT_NE(several, nullptr);
    ASSERT_EQ(several->GetItemCount(), 4u);
    EXPECT_EQ(StringOf(several->GetItem(0)), "/api/generate");
    EXPECT_EQ(StringOf(several->GetItem(3)), "POST");
    EXPECT_EQ(several->GetItem(4), nullptr);
}

TEST_F(ScriptObjects, NestedArraysAndObjectsArriveWhole) {
    // Conversion recurses through arrays and objects, and an undefined array element stays an
    // undefined value instead of being dropped.
    auto outer =
        GS::DynamicCast<JS::Array>(CallWith("[1, ['x', [true, null]], {k: 'v', n: {deep: [2]}}, undefined]"));
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->GetItemCount(), 4u);
    EXPECT_EQ(GS::DynamicCast<JS::Value>(outer->GetItem(0))->GetNumber(), 1.0);
    auto inner = GS::DynamicCast<JS::Array>(outer->GetItem(1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(StringOf(inner->GetItem(0)), "x");
    auto innermost = GS::DynamicCast<JS::Array>(inner->GetItem(1));
    ASSERT_NE(innermost, nullptr);
    EXPECT_TRUE(GS::DynamicCast<JS::Value>(innermost->GetItem(0))->GetBool());
    EXPECT_TRUE(GS::DynamicCast<JS::Value>(innermost->GetItem(1))->IsNull());
    auto object = GS::DynamicCast<JS::Object>(outer->GetItem(2));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(StringOf(object->GetItem(GS::UniString("k"))), "v");
    auto nested = GS::DynamicCast<JS::Object>(object->GetItem(GS::UniString("n")));
    ASSERT_NE(nested, nullptr);
    auto deep = GS::DynamicCast<JS::Array>(nested->GetItem(GS::UniString("deep")));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(GS::DynamicCast<JS::Value>(deep->GetItem(0))->GetNumber(), 2.0);
    EXPECT_TRUE(GS::DynamicCast<JS::Value>(outer->GetItem(3))->IsUndefined());
    // Not a plain value: the checked narrowing the add-on uses fails on it.
    EXPECT_EQ(GS::DynamicCast<JS::Value>(GS::Ref<JS::Base>(object)), nullptr);
}

TEST_F(ScriptObjects, CyclicStructureIsCutOffInsteadOfHanging) {
    // The array contains itself and the object refers to itself, so conversion must stop at the
    // repeated reference; the test only requires that an array arrives at all.
    auto value =
        CallWith("(function () { const a = []; a.push(a); const o = {}; o.self = o; return [a, o]; })()");
    ASSERT_NE(GS::DynamicCast<JS::Array>(value), nullptr);
}

TEST_F(ScriptObjects, TwentyMegabyteScriptArrivesByteIdentical) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    // Every printable ASCII byte, a quote, a backslash and multi-byte UTF-8, repeated to 20 MB.
    const std::string unit = "ABCxyz019+/=\"\\\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80 ~";
    std::string text;
    // 20u << 20 is 20,971,520 bytes; the loop overshoots by less than one unit.
    text.reserve(20u << 20);
    while (text.size() < (20u << 20))
        text += unit;
    std::string literal = "\"";
    // Only quotes and backslashes get a backslash, so the literal is at most twice as long as the
    // text.
    literal.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '"' || c == '\\') literal += '\\';
        literal += c;
    }
    literal += "\"";
    ASSERT_TRUE(palette.browser.ExecuteJS(GS::UniString("sketchup.record(" + literal + ")")));
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 1; }));
    const std::string received = StringOf(recorder.calls[0]);
    // Sizes are compared first and the contents with a plain ==, so a mismatch does not print two
    // 20 MB strings.
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
}

// The engine takes UTF-8 only. A script of any bytes runs, whoever hands it over: the host string
// of ExecuteJS and the host program's own scripts (which come as bytes) alike; each invalid part
// reads as U+FFFD, which the observer is told about, and the page's text reaches the host as Unicode.
TEST_F(ScriptObjects, ScriptTextOfAnyContentRunsAndReachesTheHostAsUnicode) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    // R is the UTF-8 encoding of U+FFFD.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string literal;  // the bytes between the quotes of the script's string
        std::string received; // what the registered function receives
        bool repaired;        // the script's bytes were not UTF-8
    };
    // Raw invalid bytes are repaired, with one error each: the three-byte encoded surrogate gives
    // one R per byte, while the cut-short character gives a single R. The escape cases are valid
    // UTF-8 source, so no error is logged, but a lone surrogate still becomes R on the way to the
    // host, and a correct pair joins into one character.
    const Case cases[] = {
        {"byte 0xFF",
         "a\xFF"
         "b",
         "a" + R + "b", true},
        {"an encoded surrogate", "\xED\xA0\x80", R + R + R, true},
        {"a character cut short", "x\xE2\x82", "x" + R, true},
        {"U+FFFD", R, R, false},
        {"U+2028 and U+2029", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9", false},
        {"NUL", std::string("a\0b", 3), std::string("a\0b", 3), false},
        {"a lone low surrogate escape", "a\\udc00b", "a" + R + "b", false},
        {"a lone high surrogate escape at the end", "a\\ud800", "a" + R, false},
        {"a surrogate pair escape", "\\ud83d\\ude00", "\xF0\x9F\x98\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = "sketchup.record('" + c.literal + "')";
        // Clearing first makes the single expected error belong to this script.
        log.errors.clear();
        std::string json, error;
        // EvaluateInPage hands the bytes to the engine as they are, so any repair happens there
        // and is logged.
        ASSERT_TRUE(DG::Host::EvaluateInPage(palette.browser, script, &json, &error)) << error;
        ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 1; }));
        EXPECT_EQ(StringOf(recorder.calls[0]), c.received);
        if (c.repaired) {
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_NE(log.errors[0].find("is not valid UTF-8"), std::string::npos) << log.errors[0];
        } else {
            EXPECT_TRUE(log.errors.empty()) << log.errors.front();
        }
        // Through ExecuteJS the host string has repaired the text already.
        log.errors.clear();
        ASSERT_TRUE(palette.browser.ExecuteJS(GS::UniString(script)));
        // Calls are kept between the two paths, so this delivery is index 1; both are cleared at
        // the end of each case.
        ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 2; }));
        EXPECT_EQ(StringOf(recorder.calls[1]), c.received);
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
        recorder.calls.clear();
    }
}

TEST_F(ScriptObjects, PageInAnotherEncodingRunsWithReplacementCharacters) {
    // The title and the script contain single bytes that are not UTF-8, and each becomes R.
    const std::string url = WritePage(folder.Path(), "latin1.html",
                                      "<html><head><title>Caf\xE9</title></head><body><script>"
                                      "sketchup.record(document.title + '|Se\xF1or')</script></body></html>");
    ASSERT_TRUE(LoadAndWait(palette.browser, log, url));
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(StringOf(recorder.calls[0]), "Caf\xEF\xBF\xBD|Se\xEF\xBF\xBDor");
    EXPECT_EQ(log.errors.size(), 2u); // the title and the script
}

TEST_F(ScriptObjects, CallsRunOnTheMainLoopInOrderOneAtATime) {
    int running = 0;
    int overlapped = 0;
    std::vector<std::string> order;
    GS::Ref<JS::Object> object(new JS::Object("probe"));
    object->AddItem(GS::Ref<JS::Function>(new JS::Function("step", [&](GS::Ref<JS::Base> args) {
        // running goes above 1 only if a call starts while another is still in the handler.
        if (++running > 1) ++overlapped;
        order.push_back(StringOf(args));
        --running;
        return GS::Ref<JS::Base>();
    })));
    palette.browser.RegisterAsynchJSObject(object);
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    // The page gets no answer synchronously: the calls only queue.
    ASSERT_TRUE(palette.browser.ExecuteJS(GS::UniString("for (let i = 0; i < 50; i++) probe.step('s' + i)")));
    EXPECT_TRUE(order.empty());
    // All 50 calls arrive in the order the loop made them, and overlapped staying 0 shows none ran
    // inside another.
    ASSERT_TRUE(RunUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], "s" + std::to_string(i));
    EXPECT_EQ(overlapped, 0);
}

TEST_F(ScriptObjects, ExceptionLeavingAFunctionIsReportedAndLaterCallsStillRun) {
    GS::Ref<JS::Object> object(new JS::Object("thrower"));
    object->AddItem(GS::Ref<JS::Function>(new JS::Function(
        "fail", [](GS::Ref<JS::Base>) -> GS::Ref<JS::Base> { throw GS::ClassCastException(); })));
    palette.browser.RegisterAsynchJSObject(object);
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    // fail throws, and the later record call in the same script still runs, which is what the wait
    // observes; the failure is logged as the function's name with the exception's text.
    palette.browser.ExecuteJS(GS::UniString("thrower.fail([1]); sketchup.record('after')"));
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(log.failedCalls, (std::vector<std::string>{"fail: Bad cast."}));
}

TEST_F(ScriptObjects, CallQueuedBeforeTheBrowserIsDestroyedIsDropped) {
    int calls = 0;
    {
        // The palette and its browser are destroyed while the o.f call is still queued; calls
        // lives outside the scope, so the handler would have a valid counter if it ever ran.
        TestPalette other;
        GS::Ref<JS::Object> object(new JS::Object("o"));
        object->AddItem(GS::Ref<JS::Function>(new JS::Function("f", [&](GS::Ref<JS::Base>) {
            ++calls;
            return GS::Ref<JS::Base>();
        })));
        other.browser.RegisterAsynchJSObject(object);
        ASSERT_TRUE(LoadAndWait(other.browser, log, "about:blank"));
        other.browser.ExecuteJS(GS::UniString("o.f()"));
    }
    RunQuiet();
    // Even after the loop has run, the handler never ran, so destroying the browser discarded the
    // queued call.
    EXPECT_EQ(calls, 0);
}

TEST_F(ScriptObjects, ExecuteJsReportsScriptErrorsAndMissingPages) {
    // With no page, ExecuteJS fails; a script that checks with typeof before calling an undefined
    // function runs fine, and a syntax error returns false and is logged as SyntaxError.
    EXPECT_FALSE(palette.browser.ExecuteJS(GS::UniString("1"))); // nothing loaded yet
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    EXPECT_TRUE(palette.browser.ExecuteJS(
        GS::UniString("if(typeof receiveApiResponse==='function')receiveApiResponse(\"\",\"\")")));
    EXPECT_FALSE(palette.browser.ExecuteJS(GS::UniString("nope(")));
    ASSERT_FALSE(log.errors.empty());
    EXPECT_NE(log.errors.back().find("SyntaxError"), std::string::npos) << log.errors.back();
    EXPECT_EQ(log.scripts.size(), 3u);
}

TEST_F(ScriptObjects, ExecuteJsOutsideTheMainThreadIsRefused) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    bool result = true;
    // A call from another thread is refused at once, and after the loop runs nothing has been
    // delivered, so nothing was queued for later either.
    std::thread([&] { result = palette.browser.ExecuteJS(GS::UniString("sketchup.record('x')")); }).join();
    EXPECT_FALSE(result);
    RunQuiet();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ScriptObjects, PageFunctionsOfTheHostAreDefinedBeforePageScripts) {
    std::vector<std::string> received;
    DG::Host::DefinePageFunction("receiveApiResponse", [&](const std::string& args) {
        received.push_back(args);
        return std::string("\"ok\"");
    });
    const std::string url = WritePage(
        folder.Path(), "p.html", "<script>console.log(receiveApiResponse('r1', 'body\\u0000'))</script>");
    ASSERT_TRUE(LoadAndWait(palette.browser, log, url));
    EXPECT_EQ(received, (std::vector<std::string>{"[\"r1\",\"body\\u0000\"]"}));
    EXPECT_EQ(log.console, (std::vector<std::string>{"ok"}));
    // A host answer that throws becomes the page's exception.
    DG::Host::DefinePageFunction("boom",
                                 [](const std::string&) -> std::string { throw std::runtime_error("no!"); });
    std::string json, error;
    EXPECT_FALSE(DG::Host::EvaluateInPage(palette.browser, "boom()", &json, &error));
    EXPECT_NE(error.find("no!"), std::string::npos) << error;
    // RemovePageFunctions takes away every host function, so the name is undefined in the page.
    DG::Host::RemovePageFunctions();
    EXPECT_TRUE(DG::Host::EvaluateInPage(palette.browser, "typeof receiveApiResponse", &json, &error));
    EXPECT_EQ(json, "\"undefined\"");
}

TEST_F(ScriptObjects, TimersRunOnTheLoopInDueOrderAndCanBeCleared) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    // Expected: 'soon arg' at 5 ms, ticks at 15 and 30 ms with the interval cleared on the second,
    // 'late' at 60 ms; the cleared timeout never logs.
    palette.browser.ExecuteJS(
        GS::UniString("setTimeout(() => console.log('late'), 60);"
                      "setTimeout((a) => console.log('soon ' + a), 5, 'arg');"
                      "const gone = setTimeout(() => console.log('cleared'), 10); clearTimeout(gone);"
                      "let n = 0; const every = setInterval(() => { console.log('tick ' + (++n)); if (n === "
                      "2) clearInterval(every); }, 15);"));
    ASSERT_TRUE(RunUntil([&] { return log.console.size() >= 4; }));
    // Running on for 100 ms after four lines shows that no third tick and no cleared timeout
    // appears.
    RunQuiet(std::chrono::milliseconds(100));
    EXPECT_EQ(log.console, (std::vector<std::string>{"soon arg", "tick 1", "tick 2", "late"}));
}
