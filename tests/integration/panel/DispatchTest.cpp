// Answers of API requests crossing from worker threads to the page through the host's main loop:
// every answer once, in order, none after the palette is gone.

#include "GS/ObjectState.hpp"
#include "PanelFixture.hpp"
#include "JSON/Conversion.hpp"

using namespace PanelTest;

namespace {

class Dispatch : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        OpenServedPanel(true);
    }

    void Credits(const std::string& id, int status, const std::string& body, int delayMs = 0) {
        MivoTest::StandInAnswer answer;
        answer.path = "/api/credits";
        answer.status = status;
        answer.body = body;
        answer.delayMs = delayMs;
        answer.headers = {{"Content-Type", "application/json"}};
        ASSERT_TRUE(service->Queue(answer));
        Eval("sketchup.apiRequest(['/api/credits', '', '" + id + "', 'GET'])");
    }

    std::vector<std::string> Answers() const {
        std::vector<std::string> answers;
        for (const std::string& line : pages.console)
            if (line.rfind("receiveApi", 0) == 0) answers.push_back(line);
        return answers;
    }
    bool WaitForAnswers(std::size_t count) {
        return RunUntil([&] { return Answers().size() >= count; });
    }

    // The text the page holds for a request id, read back through a JSON reader that is not ours.
    std::string PageAnswer(const std::string& id) {
        const std::string json = Eval("({v: answers['" + id + "']})");
        GS::ObjectState record;
        EXPECT_EQ(JSON::ConvertToObjectState(GS::UniString(json), record), JSON::kNoError)
            << json.substr(0, 100);
        GS::UniString text;
        record.Get("v", text);
        return text.Utf8();
    }
};

TEST_F(Dispatch, TwoWorkersAtOnceBothArriveOnceOnTheMainThread) {
    // Which worker takes which queued answer is up to them: the answers are the same.
    Credits("a", 200, "{\"credits\":7}", 300);
    Credits("b", 200, "{\"credits\":7}", 300);
    ASSERT_TRUE(WaitForAnswers(2));
    Settle();
    auto answers = Answers();
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"receiveApiResponse [\"a\",\"{\\\"credits\\\":7}\"]",
                                                 "receiveApiResponse [\"b\",\"{\\\"credits\\\":7}\"]"}));
    const auto posts = host.Posts();
    ASSERT_EQ(posts.size(), 2u);
    for (const auto& post : posts) {
        EXPECT_FALSE(post.fromMainThread);
        EXPECT_EQ(post.commandCode, 0x4D495646u); // 'MIVF'
        EXPECT_EQ(post.version, 1);
        EXPECT_TRUE(post.silentMode);
        EXPECT_EQ(post.params, nullptr);
        EXPECT_EQ(post.completion, nullptr);
        EXPECT_EQ(post.target.developerId, host.ModuleIdentifier().developerId);
        EXPECT_EQ(post.target.localId, host.ModuleIdentifier().localId);
        EXPECT_TRUE(post.ran);
        EXPECT_EQ(post.result, 0);
    }
}

TEST_F(Dispatch, RefusedPostWaitsForTheNextGoodOne) {
    host.RefuseNextPosts(1);
    Credits("first", 200, "{\"n\":1}");
    ASSERT_TRUE(RunUntil([&] { return host.Posts().size() == 1; }));
    Settle();
    EXPECT_TRUE(Answers().empty());
    EXPECT_NE(Log().find("] dispatch: CallFromEventLoop err=-2130312312\n"), std::string::npos) << Log();

    Credits("second", 200, "{\"n\":2}");
    ASSERT_TRUE(WaitForAnswers(2));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"receiveApiResponse [\"first\",\"{\\\"n\\\":1}\"]",
                                                   "receiveApiResponse [\"second\",\"{\\\"n\\\":2}\"]"}));
}

TEST_F(Dispatch, AnswersArriveByteForByte) {
    std::string body =
        "{\"text\":\"quote \\\" backslash \\\\ tab\\t\",\"raw\":\"caf\xc3\xa9 \xe2\x80\xa8 \x7f\"}\r\n";
    std::string big(3u << 20, 'B');
    for (std::size_t i = 0; i < big.size(); i += 1021)
        big[i] = "\"\\\n\t/\x01"[i % 6];
    Credits("small", 200, body);
    ASSERT_TRUE(WaitForAnswers(1));
    Credits("big", 200, big);
    ASSERT_TRUE(WaitForAnswers(2));
    // The next replies are received into the buffer the big one left: nothing of it may show.
    std::string smaller(2u << 20, 's');
    for (std::size_t i = 0; i < smaller.size(); i += 977)
        smaller[i] = "\"\\\r"[i % 3];
    Credits("smaller", 200, smaller);
    ASSERT_TRUE(WaitForAnswers(3));
    Credits("small again", 200, body);
    ASSERT_TRUE(WaitForAnswers(4));
    EXPECT_TRUE(PageAnswer("small") == body);
    EXPECT_TRUE(PageAnswer("big") == big);
    EXPECT_TRUE(PageAnswer("smaller") == smaller);
    EXPECT_TRUE(PageAnswer("small again") == body);
    EXPECT_TRUE(pages.errors.empty()) << pages.errors.front();
}

// Text that no Unicode string can hold, from the service or from the page, reaches the page with
// each invalid part read as U+FFFD, and text that is valid but unusual arrives as it is; the host
// stays up throughout.
TEST_F(Dispatch, InvalidTextReachesThePageRepaired) {
    struct Case {
        const char* what;
        int status;           // the service's answer (0: no request reaches the service)
        std::string reply;    // its body
        const char* endpoint; // what the page asks for (JavaScript literals)
        const char* body;
        const char* id;
        const char* receivedId; // the id as the page receives it (a JavaScript literal)
        const char* function;   // the page function that is called
        std::u16string text;    // what it receives
    };
    const Case cases[] = {
        {"service body with 0xFF", 200, "{\"note\":\"a\xFFz\"}", "'/api/credits'", "''", "'body'", "'body'",
         "receiveApiResponse", u"{\"note\":\"a\uFFFDz\"}"},
        {"service body cut inside a character", 200, "{\"n\":\"\xE2\x82\xF0\x9F\x98\"}", "'/api/credits'",
         "''", "'cut'", "'cut'", "receiveApiResponse", u"{\"n\":\"\uFFFD\uFFFD\"}"},
        {"service error message with 0xFF", 402, "{\"error\":\"Brak \xFF kredyt\xF3w\"}", "'/api/credits'",
         "''", "'err'", "'err'", "receiveApiError", u"Brak \uFFFD kredyt\uFFFDw"},
        {"field name with a lone low surrogate escape", 0, "", "'/api/generate'", "'{\"a\\\\udc00\":1}'",
         "'low'", "'low'", "receiveApiError", u"Invalid field name: a\uFFFD"},
        {"field name with a lone high surrogate escape", 0, "", "'/api/generate'", "'{\"\\\\ud800x\":1}'",
         "'high'", "'high'", "receiveApiError", u"Invalid field name: \uFFFDx"},
        {"request id with a lone surrogate", 0, "", "'/api/nope'", "''", "'id\\udc00'", "'id\\ufffd'",
         "receiveApiError", u"Invalid endpoint"},
        {"request id with U+FFFD, U+2028, U+2029 and NUL", 0, "", "'/api/nope'", "''",
         "'\\ufffd\\u2028\\u2029\\u0000!'", "'\\ufffd\\u2028\\u2029\\u0000!'", "receiveApiError",
         u"Invalid endpoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status != 0) {
            MivoTest::StandInAnswer answer;
            answer.path = "/api/credits";
            answer.status = c.status;
            answer.body = c.reply;
            answer.headers = {{"Content-Type", "application/json"}};
            ASSERT_TRUE(service->Queue(answer));
        }
        const std::size_t before = Answers().size();
        Eval(std::string("sketchup.apiRequest([") + c.endpoint + "," + c.body + "," + c.id + ",'" +
             (c.status != 0 ? "GET" : "POST") + "'])");
        ASSERT_TRUE(WaitForAnswers(before + 1));
        EXPECT_EQ(Answers().back().rfind(c.function, 0), 0u) << Answers().back();
        // The page's text as UTF-16 code units, so that a lone surrogate would show.
        const std::string units =
            Eval(std::string("(function(s){var u=[];for(var i=0;i<s.length;++i)u.push(s.charCodeAt(i));"
                             "return u})(answers[") +
                 c.receivedId + "])");
        std::string expected = "[";
        for (char16_t unit : c.text)
            expected += (expected.size() > 1 ? "," : "") + std::to_string(unit);
        EXPECT_EQ(units, expected + "]");
    }
    EXPECT_TRUE(host.IsOpen());
    EXPECT_TRUE(pages.errors.empty()) << pages.errors.front();
}

TEST_F(Dispatch, PaletteGoneWhileARequestRunsDropsTheAnswer) {
    Credits("late", 200, "{\"n\":1}", 800);
    ASSERT_TRUE(RunUntil(
        [&] { return !service->Requests().empty() && service->Requests().back().target == "/api/credits"; }));
    EXPECT_EQ(host.SendProjectEvent(64), 0);
    ASSERT_EQ(Browser(), nullptr);
    const std::size_t scriptsBefore = pages.scripts.size();
    ASSERT_TRUE(RunUntil([&] {
        const auto posts = host.Posts();
        return !posts.empty() && posts.back().ran;
    }));
    Settle();
    EXPECT_EQ(pages.scripts.size(), scriptsBefore); // no page call was attempted
    EXPECT_EQ(host.Posts().back().result, 0);

    // A new palette does not receive the dropped answer either.
    ServeOnline("new");
    ASSERT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    ASSERT_TRUE(WaitForConsole("loaded new"));
    Credits("next", 200, "{\"n\":2}");
    ASSERT_TRUE(WaitForAnswers(1));
    Settle();
    EXPECT_EQ(Answers(), std::vector<std::string>{"receiveApiResponse [\"next\",\"{\\\"n\\\":2}\"]"});
}

} // namespace
