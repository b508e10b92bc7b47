// JSON requests: the record goes out as compact JSON with its content type, the reply comes back as
// text and as a record, and a reply that is not JSON is still a reply.

#include <gtest/gtest.h>

#include "GS/ObjectState.hpp"
#include "NetTestSupport.hpp"
#include "net/MivoHttp.hpp"

namespace MivoTest {
namespace {

class JsonRequest : public NetTest {};

TEST_F(JsonRequest, SendsTheRecordAsJsonAndParsesTheReply) {
    StandInAnswer answer;
    // The requestId holds a space and '&', so the parsed value shows nothing was escaped or split.
    answer.body = "{\"requestId\":\"r 1&x\",\"n\":3}";
    ASSERT_TRUE(standIn_->Queue(answer));
    GS::ObjectState body;
    body.Add("deviceName", "ARCHICAD (Mivo)");
    short status = 0;
    GS::ObjectState record;
    GS::UniString text;
    ASSERT_EQ(
        0, MivoHttp::SendJsonRequest("POST", "/api/plugin/auth/init", &body, "", status, record, text, 5000));
    EXPECT_EQ(200, status);
    EXPECT_EQ(answer.body, text.Utf8());
    GS::UniString id;
    ASSERT_TRUE(record.Get("requestId", id));
    EXPECT_EQ("r 1&x", id.Utf8());

    const auto requests = standIn_->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("{\"deviceName\":\"ARCHICAD (Mivo)\"}", requests[0].body);
    EXPECT_EQ("application/json", HeaderValue(requests[0], "Content-Type"));
    // An empty token sends no Authorization header at all.
    EXPECT_EQ("<none>", HeaderValue(requests[0], "Authorization"));
}

TEST_F(JsonRequest, WithoutBodySendsNoBodyAndNoContentType) {
    ASSERT_TRUE(standIn_->Queue({}));
    short status = 0;
    GS::ObjectState record;
    GS::UniString text;
    // A null body pointer sends no body and, as checked below, no Content-Type or Content-Length
    // either.
    ASSERT_EQ(0, MivoHttp::SendJsonRequest("GET", "/api/plugin/version?host=archicad&current=1.0.0", nullptr,
                                           "", status, record, text, 5000));
    const auto requests = standIn_->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("", requests[0].body);
    EXPECT_EQ("<none>", HeaderValue(requests[0], "Content-Type"));
    EXPECT_EQ("<none>", HeaderValue(requests[0], "Content-Length"));
}

TEST_F(JsonRequest, AnEmptyRecordGoesOutAsEmptyObject) {
    ASSERT_TRUE(standIn_->Queue({}));
    GS::ObjectState empty;
    short status = 0;
    GS::ObjectState record;
    GS::UniString text;
    // A record without fields is still a body: it is sent as {} and the token goes out as a Bearer
    // header.
    ASSERT_EQ(0, MivoHttp::SendJsonRequest("POST", "/api/plugin/auth/revoke", &empty, "tok", status, record,
                                           text, 5000));
    const auto requests = standIn_->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("{}", requests[0].body);
    EXPECT_EQ("Bearer tok", HeaderValue(requests[0], "Authorization"));
}

TEST_F(JsonRequest, AReplyThatIsNotJsonIsStillAReply) {
    StandInAnswer answer;
    answer.status = 502;
    answer.body = "<html>Bad gateway</html>";
    answer.headers = {{"Content-Type", "text/html"}};
    ASSERT_TRUE(standIn_->Queue(answer));
    short status = 0;
    GS::ObjectState record;
    // record and text start filled, so the test shows that a non-JSON reply empties the record yet
    // still returns 0 with its status and text.
    record.Add("old", true);
    GS::UniString text("stale");
    EXPECT_EQ(0,
              MivoHttp::SendJsonRequest("GET", "/api/credits", nullptr, "tok", status, record, text, 5000));
    EXPECT_EQ(502, status);
    EXPECT_EQ(answer.body, text.Utf8());
    EXPECT_TRUE(record.IsEmpty());
}

TEST_F(JsonRequest, TransportFailureLeavesClearedOutputs) {
    EnvGuard nowhere("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(ClosedPort()));
    // status starts at 5 and record and text start filled, so each one is shown to be cleared on
    // failure.
    short status = 5;
    GS::ObjectState record;
    record.Add("old", true);
    GS::UniString text("stale");
    EXPECT_EQ(HttpTransportFailed,
              MivoHttp::SendJsonRequest("GET", "/api/credits", nullptr, "", status, record, text, 2000));
    EXPECT_EQ(0, status);
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_TRUE(text.IsEmpty());
}

} // namespace
} // namespace MivoTest
