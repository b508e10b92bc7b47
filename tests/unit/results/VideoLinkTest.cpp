// openVideoExternal: which address the system browser (a fake xdg-open) is asked to open, from the
// newest video answer and the bridge's language.

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FakeXdgOpen.hpp"
#include "api/LastResult.hpp"
#include "bridge/MivoBridge.hpp"
#include "results/ResultActions.hpp"

namespace {

const std::string kAccount = std::string("https://www.") + MIVO_TEST_SERVICE_BARE;

// A video answer as the service sends it; a field given as nullptr is left out.
void RememberVideo(const char* videoUrl, const char* generationId) {
    std::string body = "{\"credits\":3";
    if (videoUrl != nullptr) body += std::string(",\"videoUrl\":\"") + videoUrl + "\"";
    if (generationId != nullptr) body += std::string(",\"generationId\":\"") + generationId + "\"";
    RememberResult(GS::UniString("/api/video"), GS::UniString(body + "}"));
}

TEST(VideoLink, AccountPageForAWellFormedIdElseTheHttpsVideo) {
    const std::string id8 = "0123abcd";
    const std::string id64 = "0123456789abcdefABCDEF-0123456789abcdefABCDEF-0123456789abcdef12";
    ASSERT_EQ(id64.size(), 64u);
    const std::string video = "https://cdn.example.net/v/clip.mp4?x=1&y=2";
    const struct {
        std::string id;
        std::string url;
        const char* language;
        std::string opened; // empty: nothing is opened
    } cases[] = {
        {id8, video, "pl", kAccount + "/pl/konto?generation=" + id8},
        {id64, video, "es", kAccount + "/es/cuenta?generation=" + id64},
        {id8, "", "it", kAccount + "/it/account?generation=" + id8},
        {id8, "", "en", kAccount + "/en/account?generation=" + id8},
        {id8, "", "", kAccount + "/en/account?generation=" + id8},
        {"0123abc", video, "pl", video},                       // 7 characters
        {id64 + "0", video, "pl", video},                      // 65 characters
        {"0123abcg", video, "pl", video},                      // "g" is no hex digit
        {"0123_abc", video, "pl", video},                      // nor is "_"
        {"0123abc", "http://cdn.example.net/v.mp4", "en", ""}, // only an encrypted link is opened
        {"", "https://", "en", "https://"},
        {"", "", "en", ""},
    };

    MivoTest::FakeXdgOpen browser;
    std::size_t expectedCalls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("id \"" + c.id + "\", url \"" + c.url + "\", language \"" + c.language + "\"");
        RememberVideo(c.url.c_str(), c.id.c_str());
        MivoBridge bridge(nullptr, GS::UniString(c.language), GS::UniString("1.0.0"));
        const std::vector<std::string> before = browser.Calls();
        OpenVideoExternal(bridge);
        if (c.opened.empty()) continue;
        ++expectedCalls;
        const std::vector<std::string> after = browser.WaitForCalls(expectedCalls);
        ASSERT_EQ(after.size(), expectedCalls);
        // The calls are files without order: the new one is what the multiset gained.
        std::vector<std::string> added = after;
        for (const std::string& call : before) {
            const auto it = std::find(added.begin(), added.end(), call);
            if (it != added.end()) added.erase(it);
        }
        EXPECT_EQ(added, std::vector<std::string>{"[" + c.opened + "]\n"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a stray opener would show by now
    EXPECT_EQ(browser.Calls().size(), expectedCalls);
}

// A later video answer without an id keeps the earlier id, so that generation's page opens.
TEST(VideoLink, IdOfAnEarlierAnswerIsKept) {
    MivoTest::FakeXdgOpen browser;
    RememberVideo("https://cdn.example.net/first.mp4", "aaaa-1111-bbbb");
    RememberVideo("https://cdn.example.net/second.mp4", nullptr);
    MivoBridge bridge(nullptr, GS::UniString("pl"), GS::UniString("1.0.0"));
    OpenVideoExternal(bridge);
    EXPECT_EQ(browser.WaitForCalls(1),
              std::vector<std::string>{"[" + kAccount + "/pl/konto?generation=aaaa-1111-bbbb]\n"});
}

} // namespace
