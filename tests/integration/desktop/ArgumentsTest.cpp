// What a page passes to a registered function reaches the host as the page passed it: every kind of
// value, strings with every character, objects with their keys in order, 20 MB in one piece.

#include <dlfcn.h>

#include <cmath>

#include "DesktopFixture.hpp"
#include "GS/Guid.hpp"
#include "JS/Values.hpp"

using namespace DesktopTest;

namespace {

// Built once per process from the handle of the test program itself (dlopen with nullptr) and
// shared by every palette.
RS::ModuleRef TestResources() {
    static RS::ModuleRef module = RSInitModuleImageCache(dlopen(nullptr, RTLD_NOW));
    return module;
}

// A palette with one browser control whose page has `sketchup.record`, which keeps what it gets.
class RecordingPalette : public DG::Palette {
public:
    // Resource id 100 and a fixed GUID; the browser control is item 1 of this palette.
    RecordingPalette()
        : DG::Palette(TestResources(), 100, TestResources(),
                      GS::Guid("{11111111-2222-4333-8444-555555555555}")),
          browser(*this, 1) {
        GS::Ref<JS::Object> object(new JS::Object("sketchup"));
        // Each call's argument value is appended to calls. The lambda captures this, so the
        // palette must outlive any call that is still on its way.
        object->AddItem(GS::Ref<JS::Function>(new JS::Function("record", [this](GS::Ref<JS::Base> arguments) {
            calls.push_back(arguments);
            return GS::Ref<JS::Base>();
        })));
        // Registered as asynchronous, so calls arrive later through the main loop; this is why the
        // tests wait with RunUntil.
        browser.RegisterAsynchJSObject(object);
    }

    DG::Browser browser;
    std::vector<GS::Ref<JS::Base>> calls;
};

// A readable, exact form of a host value: kinds, texts byte for byte, numbers with their sign.
std::string Describe(const GS::Ref<JS::Base>& value) {
    // An empty reference, as when the page calls with no arguments, reads "none".
    if (value == nullptr) return "none";
    if (auto v = GS::DynamicCast<JS::Value>(value)) {
        switch (v->GetType()) {
        case JS::Value::Type::Undefined:
            return "undefined";
        case JS::Value::Type::Null:
            return "null";
        case JS::Value::Type::Bool:
            return v->GetBool() ? "true" : "false";
        case JS::Value::Type::Number: {
            const double n = v->GetNumber();
            if (std::isnan(n)) return "number:NaN";
            // NaN is handled first. -0 compares equal to 0, so only signbit can tell it apart.
            if (n == 0 && std::signbit(n)) return "number:-0";
            char text[40];
            // %.17g gives enough digits to round-trip any double. So 5e-324 shows as
            // 4.9406564584124654e-324, and the infinities print as inf and -inf.
            std::snprintf(text, sizeof text, "number:%.17g", n);
            return text;
        }
        case JS::Value::Type::String: {
            std::string out = "string:";
            for (unsigned char c : v->GetString().Utf8()) {
                // Control bytes, DEL and every byte of a multi-byte UTF-8 sequence are written as
                // <XX>, so é reads <C3><A9>.
                if (c < 0x20 || c >= 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "<%02X>", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
            }
            return out;
        }
        }
    }
    // Arrays and objects recurse. An object's items are listed in the order of its item table,
    // which the tests compare with the page's key order.
    if (auto a = GS::DynamicCast<JS::Array>(value)) {
        std::string out = "[";
        for (std::size_t i = 0; i < a->GetItemCount(); ++i)
            out += (i > 0 ? ", " : "") + Describe(a->GetItem(i));
        return out + "]";
    }
    if (auto o = GS::DynamicCast<JS::Object>(value)) {
        std::string out = "{";
        bool first = true;
        for (const JS::Object::Item& item : o->GetItemTable()) {
            out += (first ? "" : ", ") + item.first.Utf8() + ": " + Describe(item.second);
            first = false;
        }
        return out + "}";
    }
    // Any value that is none of the kinds above.
    return "?";
}

class Arguments : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        palette = std::make_unique<RecordingPalette>();
        palette->Show();
        const std::string page = temp / "page.html";
        MivoTest::WriteFile(page, "<!DOCTYPE html><html><body>arguments</body></html>");
        ASSERT_TRUE(palette->browser.LoadURL(GS::UniString("file://" + page)));
        // Tests must not call before the page has the "sketchup" object.
        ASSERT_TRUE(RunUntil([&] { return DG::Host::HasScriptObject(palette->browser, "sketchup"); }));
    }
    void TearDown() override {
        // The palette is destroyed before the fixture's own teardown runs.
        palette.reset();
        DesktopFixture::TearDown();
    }

    // The page calls sketchup.record(<arguments>); what the function received.
    GS::Ref<JS::Base> CallWith(const std::string& arguments) {
        // Calls are counted before the script runs, so only a new call ends the wait.
        const std::size_t before = palette->calls.size();
        std::string json, error;
        EXPECT_TRUE(
            DG::Host::EvaluateInPage(palette->browser, "sketchup.record(" + arguments + ")", &json, &error))
            << error;
        EXPECT_TRUE(RunUntil([&] { return palette->calls.size() > before; })) << arguments;
        // On a timeout this returns an empty reference, which Describe shows as "none".
        return palette->calls.size() > before ? palette->calls.back() : GS::Ref<JS::Base>();
    }

    std::unique_ptr<RecordingPalette> palette;
};

// Several arguments arrive as one array, and no arguments as an empty reference. Object keys
// follow JavaScript's order: integer keys ascending first, then the rest as written. An empty key
// is dropped and lone surrogates become U+FFFD. Functions keep only their own properties, while
// holes and symbols become undefined.
TEST_F(Arguments, EveryKindArrivesAsThePagePassedIt) {
    const struct {
        const char* arguments;
        std::string received;
    } cases[] = {
        // The headless host's table.
        {"'hello'", "string:hello"},
        {"''", "string:"},
        {"'zażółć ✓ 😀'", "string:za<C5><BC><C3><B3><C5><82><C4><87> <E2><9C><93> <F0><9F><98><80>"},
        {"'a\\u0000b'", "string:a<00>b"},
        {"42.5", "number:42.5"},
        {"-0x10", "number:-16"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"undefined", "undefined"},
        {"", "none"},
        {"'/api/generate', '{}', 'r1', 'POST'", "[string:/api/generate, string:{}, string:r1, string:POST]"},
        {"[1, ['x', [true, null]], {k: 'v', n: {deep: [2]}}, undefined]",
         "[number:1, [string:x, [true, null]], {k: string:v, n: {deep: [number:2]}}, undefined]"},
        // What WebKit's own message conversion would lose or change.
        {"{z: 1, a: 2, m: {y: 3, b: 4}}", "{z: number:1, a: number:2, m: {y: number:3, b: number:4}}"},
        {"{b: 1, 10: 2, a: 3, 2: 4}", "{2: number:4, 10: number:2, b: number:1, a: number:3}"},
        {"'\\u2028\\u2029\\\"\\\\\\n\\t'", "string:<E2><80><A8><E2><80><A9>\"\\<0A><09>"},
        {"'lone \\ud800 and \\udc00'", "string:lone <EF><BF><BD> and <EF><BF><BD>"},
        {"'pair \\ud83d\\ude00'", "string:pair <F0><9F><98><80>"},
        {"NaN, Infinity, -Infinity, -0, 1e308, 5e-324",
         "[number:NaN, number:inf, number:-inf, number:-0, number:1e+308, number:4.9406564584124654e-324]"},
        {"function () {}", "{}"},
        {"Object.assign(() => 1, {x: 'y'})", "{x: string:y}"},
        {"[undefined, , 3]", "[undefined, undefined, number:3]"},
        {"{'': 1, ok: 2}", "{ok: number:2}"},
        {"Symbol('s')", "undefined"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(CallWith(c.arguments)), c.received) << c.arguments;
}

// A self-containing array and object: the conversion stops at some depth. The result therefore
// starts with nested brackets and holds undefined where the nesting was cut.
TEST_F(Arguments, CyclesAreCutOffInsteadOfHanging) {
    const std::string received = Describe(
        CallWith("(function () { const a = []; a.push(a); const o = {}; o.self = o; return [a, o]; })()"));
    EXPECT_EQ(received.rfind("[[[[", 0), 0u) << received.substr(0, 80);
    EXPECT_NE(received.find("undefined"), std::string::npos);
}

TEST_F(Arguments, TwentyMegabyteStringArrivesByteIdentical) {
    // Every printable ASCII byte, a quote, a backslash and multi-byte UTF-8, repeated to 20 MB.
    const std::string unit = "ABCxyz019+/=\"\\\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80 ~";
    std::string text;
    // 20 << 20 is 20,971,520 bytes. The 25-byte unit is repeated 838,861 times, so the text ends 5
    // bytes past that.
    text.reserve(20u << 20);
    while (text.size() < (20u << 20))
        text += unit;
    std::string literal = "\"";
    literal.reserve(text.size() * 2);
    // The unit has no character that needs escaping in a double-quoted JavaScript string apart
    // from the quote and the backslash.
    for (char c : text) {
        if (c == '"' || c == '\\') literal += '\\';
        literal += c;
    }
    literal += "\"";
    ASSERT_TRUE(palette->browser.ExecuteJS(GS::UniString("sketchup.record(" + literal + ")")));
    // Up to 60 seconds for this one call, where the other tests use RunUntil's default.
    ASSERT_TRUE(RunUntil([&] { return palette->calls.size() == 1; }, std::chrono::seconds(60)));
    auto value = GS::DynamicCast<JS::Value>(palette->calls[0]);
    ASSERT_NE(value, nullptr);
    // Sizes are compared first so a mismatch shows as two numbers. The full comparison uses ==
    // inside EXPECT_TRUE for the same reason.
    EXPECT_EQ(value->GetString().Utf8().size(), text.size());
    EXPECT_TRUE(value->GetString().Utf8() == text);
}

// All 50 calls made by one script run arrive in the order its loop made them.
TEST_F(Arguments, CallsRunOnTheMainLoopInOrder) {
    std::string json, error;
    ASSERT_TRUE(DG::Host::EvaluateInPage(
        palette->browser, "for (let i = 0; i < 50; i++) sketchup.record('s' + i)", &json, &error));
    ASSERT_TRUE(RunUntil([&] { return palette->calls.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Describe(palette->calls[i]), "string:s" + std::to_string(i));
}

} // namespace
