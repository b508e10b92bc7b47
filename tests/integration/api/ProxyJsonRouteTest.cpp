// Requests that go to the service as JSON: what the stand-in receives for each method and body, and
// what the proxy gives back.

#include "ApiTestSupport.hpp"

namespace MivoTest {
namespace {

class ProxyJson : public ApiTest {};

TEST_F(ProxyJson, RefusedEndpointsSendNothing) {
    for (const char* endpoint : {"/API/generate", "/api/Credits", "api/generate", "/api/plugin/auth/init",
                                 "/api/plugin/auth/revoke", "", "/"}) {
        const ProxyOutcome out = Execute(endpoint, "{\"prompt\":\"x\"}");
        EXPECT_FALSE(out.ok) << endpoint;
        EXPECT_EQ(0, out.status);
        EXPECT_EQ("", out.response);
        EXPECT_EQ("Invalid endpoint", out.error) << endpoint;
    }
    // Checked once after the loop, so any of the seven endpoints that slipped through fails here.
    EXPECT_TRUE(standIn_->Requests().empty());
}

TEST_F(ProxyJson, LongerEndpointsGoOutAsGiven) {
    for (const char* endpoint : {"/api/credits/history?page=2", "/api/generateXYZ"}) {
        // Cleared on each pass so that OnlyRequest sees only this endpoint's request.
        ASSERT_TRUE(standIn_->ClearRequests());
        QueueReply();
        const ProxyOutcome out = Execute(endpoint, "", "GET");
        EXPECT_TRUE(out.ok) << out.error;
        EXPECT_EQ(endpoint, OnlyRequest().target);
    }
}

// Only the uppercase "GET" goes out without a body. Lowercase "get", other verbs and an empty
// method all go out as a POST carrying the body.
TEST_F(ProxyJson, OnlyExactGetGoesWithoutBodyEveryOtherMethodIsAPost) {
    const struct {
        const char* method;
        const char* wireMethod;
        const char* wireBody;
    } cases[] = {
        {"GET", "GET", ""},
        {"get", "POST", "{\"prompt\":\"a\"}"},
        {"PUT", "POST", "{\"prompt\":\"a\"}"},
        {"DELETE", "POST", "{\"prompt\":\"a\"}"},
        {"", "POST", "{\"prompt\":\"a\"}"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(standIn_->ClearRequests());
        QueueReply("{\"credits\":7}");
        // The token carries a UTF-8 é, which must arrive unchanged after "Bearer ".
        const ProxyOutcome out = Execute("/api/credits", "{\"prompt\":\"a\"}", c.method, "tok \xC3\xA9");
        EXPECT_TRUE(out.ok) << c.method;
        EXPECT_EQ(200, out.status);
        EXPECT_EQ("{\"credits\":7}", out.response);
        EXPECT_EQ("", out.error);
        const StandInRequest r = OnlyRequest();
        EXPECT_EQ(c.wireMethod, r.method) << c.method;
        EXPECT_EQ(c.wireBody, r.body) << c.method;
        EXPECT_EQ(*c.wireBody ? "application/json" : "<none>", HeaderValue(r, "Content-Type")) << c.method;
        EXPECT_EQ("Bearer tok \xC3\xA9", HeaderValue(r, "Authorization"));
    }
}

TEST_F(ProxyJson, BodyIsTheWritersFormOfTheParsedParameters) {
    const struct {
        const char* body;
        const char* wire;
    } cases[] = {
        {"", "{}"},
        {"{}", "{}"},
        {"{ }", "{}"},
        {"not json", "{}"},
        {"[1,2]", "{}"},
        {"{\"prompt\" : \"say \\\"hi\\\"\\n\",\n \"n\": 3, \"x\": 2.5, \"ok\": true, \"o\": {\"k\": [1, "
         "null]}}",
         "{\"prompt\":\"say \\\"hi\\\"\\n\",\"n\":3,\"x\":2.5,\"ok\":true,\"o\":{\"k\":[1,null]}}"},
        // Numbers reach the service as the values the page wrote.
        {"{\"strength\":0e-100,\"tiny\":0.00000000000000000000000000000000000000000,\"neg\":-0.0,"
         "\"sub\":5e-324,\"big\":123456789012345678901234567890,\"id\":18446744073709551615}",
         "{\"strength\":0.0,\"tiny\":0.0,\"neg\":-0.0,\"sub\":5e-324,\"big\":1.2345678901234568e29,"
         "\"id\":18446744073709551615}"},
        // Special fields stay in a JSON body: the capture marker without image data does not upload.
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"\",\"_imageMimeType\":\"image/"
         "png\",\"prompt\":\"p\"}",
         "{\"_capturedImageBase64\":true,\"_imageData\":\"\",\"_imageMimeType\":\"image/"
         "png\",\"prompt\":\"p\"}"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(standIn_->ClearRequests());
        QueueReply();
        EXPECT_TRUE(Execute("/api/generate", c.body).ok) << c.body;
        EXPECT_EQ(c.wire, OnlyRequest().body) << c.body;
    }
}

// Field names are checked before any request is made, even for a GET whose body is never sent. For
// a "_fileField_" key, the error names only the part after that prefix.
TEST_F(ProxyJson, InvalidFieldNameFailsBeforeSending) {
    const struct {
        const char* body;
        const char* method;
        const char* error;
    } cases[] = {
        {"{\"prompt\":\"a\",\"my-field\":1}", "POST", "Invalid field name: my-field"},
        {"{\"my-field\":1}", "GET", "Invalid field name: my-field"},
        {"{\"_fileField_my-file\":\"QQ==\"}", "POST", "Invalid field name: my-file"},
    };
    for (const auto& c : cases) {
        const ProxyOutcome out = Execute("/api/generate", c.body, c.method);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(0, out.status);
        EXPECT_EQ(c.error, out.error);
    }
    EXPECT_TRUE(standIn_->Requests().empty());
}

// Any HTTP status counts as an answer, so ok is true and error is empty. An empty reply body is
// handed back as "{}".
TEST_F(ProxyJson, RepliesOfAnyStatusAreAnswers) {
    QueueReply("", 200);
    ProxyOutcome out = Execute("/api/credits", "", "GET");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ("{}", out.response);

    QueueReply("", 404);
    out = Execute("/api/credits", "", "GET");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(404, out.status);
    EXPECT_EQ("{}", out.response);

    QueueReply("{\"error\":\"Unauthorized\"}", 401);
    out = Execute("/api/generate", "{}");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(401, out.status);
    EXPECT_EQ("{\"error\":\"Unauthorized\"}", out.response);
    EXPECT_EQ("", out.error);
}

TEST_F(ProxyJson, NoReplyIsANetworkError) {
    StandInAnswer answer;
    answer.closeWithoutReply = true;
    ASSERT_TRUE(standIn_->Queue(answer));
    const ProxyOutcome out = Execute("/api/credits", "", "GET");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(0, out.status);
    EXPECT_EQ("", out.response);
    EXPECT_EQ("Network error", out.error);
}

TEST_F(ProxyJson, TheRealServiceAnswersCredits) {
    const std::string token = standIn_->IssueToken(12);
    ASSERT_FALSE(token.empty());
    const ProxyOutcome out = Execute("/api/credits", "", "GET", token);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(200, out.status);
    EXPECT_EQ("{\"credits\":12}", out.response);
}

} // namespace
} // namespace MivoTest
