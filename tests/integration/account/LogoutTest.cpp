// Signing out against the stand-in: the revoke request, its log line, and the token files that go
// whatever the service answered.

#include "account/Logout.hpp"
#include "AccountFixture.hpp"
#include "account/TokenStore.hpp"
#include "net/MivoHttp.hpp"
#include "os/Files.hpp"

#include "GS/ObjectState.hpp"

namespace AccountTest {
namespace {

using LogoutTest = AccountFixture;

// What the service answers when the token is presented for revocation once more.
short RevokeStatus(const std::string& token) {
    // Sends the revoke request directly with the given token and returns only the HTTP status; the
    // call's own result is not checked and status starts at 0.
    const GS::ObjectState empty;
    short status = 0;
    GS::ObjectState answer;
    GS::UniString text;
    MivoHttp::SendJsonRequest(GS::UniString("POST"), GS::UniString("/api/plugin/auth/revoke"), &empty,
                              GS::UniString(token), status, answer, text, 8000);
    return status;
}

TEST_F(LogoutTest, OnlineRevokesTheTokenAtTheServiceAndRemovesTheFiles) {
    // A token the service knows, so the revoke succeeds with 200.
    const std::string token = standIn.IssueToken();
    ASSERT_FALSE(token.empty());
    SaveToken(GS::UniString(token), 90);
    ASSERT_TRUE(IsLoggedIn());

    PerformLogout();

    const auto revokes = RequestsTo("/api/plugin/auth/revoke");
    ASSERT_EQ(revokes.size(), 1u);
    EXPECT_EQ(revokes[0].method, "POST");
    EXPECT_EQ(revokes[0].target, "/api/plugin/auth/revoke");
    EXPECT_EQ(revokes[0].body, "{}");
    // The token travels only in the Authorization header as a bearer value, with an empty JSON
    // object as the body.
    EXPECT_EQ(HeaderValue(revokes[0], "Authorization"), "Bearer " + token);
    EXPECT_EQ(HeaderValue(revokes[0], "Content-Type"), "application/json");
    EXPECT_EQ(LogLines("Logout: "), std::vector<std::string>{"Logout: revoke status=200"});
    EXPECT_EQ(LogText().find(token), std::string::npos) << "the token is never logged";
    EXPECT_FALSE(MivoTest::FileExists(DataFile("token.dat")));
    EXPECT_FALSE(MivoTest::FileExists(DataFile("token.exp")));
    EXPECT_FALSE(IsLoggedIn());
    // A second revoke of the same token answering 401 shows the service dropped it on the first
    // logout.
    EXPECT_EQ(RevokeStatus(token), 401) << "the service no longer knows the token";

    // A second logout has nothing to revoke and nothing to remove.
    standIn.ClearRequests();
    PerformLogout();
    EXPECT_TRUE(RequestsTo("/").empty());
    // Still the one line from the first logout: the second one logs nothing.
    EXPECT_EQ(LogLines("Logout: ").size(), 1u);
    EXPECT_FALSE(MivoTest::FileExists(DataFile("token.dat")));
}

// Local sign-out must not depend on the service: a dropped reply logs status 0, an error reply
// logs its status, and both token files go in every case.
TEST_F(LogoutTest, FailedRevocationStillSignsOutLocally) {
    struct Case {
        const char* name;
        MivoTest::StandInAnswer answer;
        const char* line;
    };
    MivoTest::StandInAnswer dropped;
    dropped.path = "/api/plugin/auth/revoke";
    dropped.closeWithoutReply = true;
    MivoTest::StandInAnswer serverError;
    serverError.path = "/api/plugin/auth/revoke";
    serverError.status = 500;
    serverError.body = "{\"error\":\"down\"}";
    const Case cases[] = {
        {"no reply", dropped, "Logout: revoke status=0"},
        {"server error", serverError, "Logout: revoke status=500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        SaveToken(GS::UniString("tok"), 90);
        ASSERT_TRUE(standIn.Queue(c.answer));
        PerformLogout();
        EXPECT_EQ(RequestsTo("/api/plugin/auth/revoke").size(), 1u);
        EXPECT_EQ(LogLines("Logout: "), std::vector<std::string>{c.line});
        EXPECT_FALSE(MivoTest::FileExists(DataFile("token.dat")));
        EXPECT_FALSE(MivoTest::FileExists(DataFile("token.exp")));
    }

    // A token the service does not know: its refusal is logged, the files go all the same.
    Restart();
    // A token the service never issued: the revoke answers 401.
    SaveToken(GS::UniString("unknown-token"), 90);
    PerformLogout();
    EXPECT_EQ(LogLines("Logout: "), std::vector<std::string>{"Logout: revoke status=401"});
    EXPECT_FALSE(MivoTest::FileExists(DataFile("token.dat")));
}

TEST_F(LogoutTest, OfflineLogsStatusZeroAndRemovesTheFiles) {
    SaveToken(GS::UniString("tok"), 90);
    // Nothing listens where the client is sent now.
    MivoTest::EnvGuard nowhere("MIVO_SERVICE_CONNECT_TO",
                               "127.0.0.1:" + std::to_string(MivoTest::ClosedPort()));
    PerformLogout();
    EXPECT_EQ(LogLines("Logout: "), std::vector<std::string>{"Logout: revoke status=0"});
    EXPECT_FALSE(MivoTest::FileExists(DataFile("token.dat")));
    EXPECT_FALSE(MivoTest::FileExists(DataFile("token.exp")));
}

// When no valid token can be read there is nothing to revoke: no request and no log line, yet both
// files are removed.
TEST_F(LogoutTest, ExpiredOrUnreadableTokenSendsNothingAndRemovesTheFiles) {
    struct Case {
        const char* name;
        const char* dat; // nullptr: a good sealed token
        std::string exp;
    };
    const Case cases[] = {
        {"expired", nullptr, std::to_string(MivoOs::NowSeconds() - 10)},
        {"unreadable", "not a sealed token", "0"},
        {"empty", "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        SaveToken(GS::UniString("tok"), 90);
        // Overwrites the sealed token that SaveToken wrote, so the expiry file alone decides the
        // expired case.
        if (c.dat != nullptr) MivoTest::WriteFile(DataFile("token.dat"), c.dat);
        MivoTest::WriteFile(DataFile("token.exp"), c.exp);
        PerformLogout();
        EXPECT_TRUE(RequestsTo("/").empty());
        EXPECT_TRUE(LogLines("Logout: ").empty());
        EXPECT_FALSE(MivoTest::FileExists(DataFile("token.dat")));
        EXPECT_FALSE(MivoTest::FileExists(DataFile("token.exp")));
    }
}

} // namespace
} // namespace AccountTest
