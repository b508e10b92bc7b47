/*
 * Each API test gets its own data folder, a separate key folder under it and a fresh local
 * service, then calls MivoApiProxy::Execute with plain strings and checks what was sent. The
 * multipart helpers all share one fixed boundary. SetUp must run before any helper; TearDown
 * releases the service first, then the environment overrides, then the folder.
 */
#include "ApiTestSupport.hpp"

#include <sstream>

#include "api/ApiProxy.hpp"
#include "storage/DebugLog.hpp"

namespace MivoTest {

namespace {
// TextPart and FilePart open each part with this boundary, and ClosingLine ends the body with it,
// so a body built from them stays consistent.
const std::string kBoundary = "----MivoArchicadFormBoundary7c9Xk2Qp";
}

void ApiTest::SetUp() {
    data_ = std::make_unique<TempFolder>();
    dataGuard_ = std::make_unique<EnvGuard>("LOCALAPPDATA", data_->Path());
    // Tokens are sealed under a per-user key; keep this test's key away from the real one.
    configGuard_ = std::make_unique<EnvGuard>("XDG_CONFIG_HOME", *data_ / "config");
    standIn_ = std::make_unique<ServiceStandIn>();
    ASSERT_TRUE(standIn_->Started()) << standIn_->Error();
}

void ApiTest::TearDown() {
    // Torn down in reverse order of creation: the service stops before the environment is restored
    // and the folder it used is deleted.
    standIn_.reset();
    configGuard_.reset();
    dataGuard_.reset();
    data_.reset();
}

ProxyOutcome ApiTest::Execute(const std::string& endpoint, const std::string& body, const std::string& method,
                              const std::string& token) {
    ProxyOutcome outcome;
    // A preset of "stale" shows whether Execute wrote response and error: a field it left alone
    // reads back as "stale".
    GS::UniString response("stale");
    GS::UniString error("stale");
    outcome.ok = MivoApiProxy::Execute(GS::UniString(endpoint), GS::UniString(body), GS::UniString(method),
                                       GS::UniString(token), outcome.status, response, error);
    outcome.response = response.Utf8();
    outcome.error = error.Utf8();
    return outcome;
}

void ApiTest::QueueReply(const std::string& body, int status) {
    StandInAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.headers = {{"Content-Type", "application/json"}};
    ASSERT_TRUE(standIn_->Queue(answer));
}

// Records a failure unless exactly one request arrived; with none it returns an empty request so
// the test can still go on.
StandInRequest ApiTest::OnlyRequest() {
    const auto requests = standIn_->Requests();
    EXPECT_EQ(1u, requests.size());
    return requests.empty() ? StandInRequest() : requests.front();
}

std::vector<std::string> ApiTest::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(DebugLogPath()));
    for (std::string line; std::getline(in, line);) {
        // Drops the "[...] " stamp in front of each line; a line without one is kept whole.
        const size_t close = line.find("] ");
        lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return lines;
}

std::string HeaderValue(const StandInRequest& request, const std::string& name) {
    for (const auto& h : request.headers)
        if (h.first == name) return h.second;
    return "<none>";
}

// A part is "--" boundary CRLF, its headers, a blank line, the value and a closing CRLF.
std::string TextPart(const std::string& name, const std::string& value) {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

std::string FilePart(const std::string& name, const std::string& fileName, const std::string& type,
                     const std::string& bytes) {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
           fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n";
}

std::string ClosingLine() {
    return "--" + kBoundary + "--\r\n";
}

} // namespace MivoTest
