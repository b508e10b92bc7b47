#include "ServiceApi.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "Generation.hpp"
#include "JsonText.hpp"
#include "QueuedAnswer.hpp"
#include "SitePages.hpp"

namespace StandIn {
namespace {

constexpr const char* kJson = "application/json";

void Json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, kJson);
}

// An unreadable or missing file yields an empty string, which Page turns into a 500 "page missing"
// reply.
std::string ReadPage(const ServiceConfig& config, const std::string& name) {
    std::ifstream in(config.webDir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes after the inserted text, so a replacement that contains the placeholder is
// not expanded again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// no-store makes the sign-in page re-read its status on every load instead of showing a cached
// one.
void Page(httplib::Response& res, std::string html) {
    res.status = html.empty() ? 500 : 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(html.empty() ? std::string("page missing") : std::move(html), "text/html; charset=utf-8");
}

void SignInPage(const ServiceConfig& config, ServiceState& state, const std::string& requestId,
                httplib::Response& res) {
    const auto signIn = state.FindSignIn(requestId);
    std::string html = ReadPage(config, "device.html");
    ReplaceAll(html, "{{REQUEST_ID}}", HtmlEscape(requestId));
    ReplaceAll(html, "{{DEVICE}}", HtmlEscape(signIn ? signIn->deviceName : std::string()));
    ReplaceAll(html, "{{STATUS}}", signIn ? signIn->status : std::string("unknown"));
    ReplaceAll(html, "{{HOST}}", HtmlEscape(state.Host()));
    Page(res, std::move(html));
}

// deviceName is optional: a missing or non-string value starts a sign-in with an empty device
// name.
void AuthInit(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    rapidjson::Document doc;
    doc.Parse(req.body.c_str(), req.body.size());
    if (doc.HasParseError() || !doc.IsObject()) return Json(res, 400, ErrorBody("Invalid JSON body"));
    const SignIn signIn = state.StartSignIn(StringMember(doc, "deviceName"));
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Field(w, "requestId", signIn.requestId);
    Field(w, "codeVerifier", signIn.codeVerifier);
    Field(w, "authUrl", "https://" + state.Host() + "/device?request=" + signIn.requestId);
    w.Key("expiresIn");
    w.Int(static_cast<int>(ServiceState::kSignInLifetimeSeconds));
    w.EndObject();
    Json(res, 200, Text(buffer));
}

// Both the request id and its codeVerifier must be given as query parameters. The token is
// included only once the status is "approved".
void AuthPoll(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    const auto signIn = state.FindSignIn(req.get_param_value("id"));
    if (!signIn) return Json(res, 404, ErrorBody("Unknown sign-in request"));
    if (signIn->codeVerifier != req.get_param_value("code"))
        return Json(res, 403, ErrorBody("Code does not match"));
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Field(w, "status", signIn->status);
    if (signIn->status == "approved") Field(w, "token", signIn->token);
    w.EndObject();
    Json(res, 200, Text(buffer));
}

void AuthRevoke(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    const std::string token = BearerToken(req);
    if (token.empty() || !state.RevokeToken(token)) return Json(res, 401, ErrorBody("Unauthorized"));
    Json(res, 200, "{\"ok\":true}");
}

// Dotted version numbers compared part by part ("1.10.0" is newer than "1.9.2").
bool IsNewer(const std::string& candidate, const std::string& current) {
    std::istringstream a(candidate), b(current);
    for (;;) {
        std::string pa, pb;
        const bool ha = static_cast<bool>(std::getline(a, pa, '.'));
        const bool hb = static_cast<bool>(std::getline(b, pb, '.'));
        if (!ha && !hb) return false;
        const long va = ha ? std::atol(pa.c_str()) : 0, vb = hb ? std::atol(pb.c_str()) : 0;
        if (va != vb) return va > vb;
    }
}

void VersionCheck(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("host") != "archicad")
        return Json(res, 400, ErrorBody("Unknown host application"));
    const VersionInfo info = state.Version();
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("update_available");
    w.Bool(IsNewer(info.latest, req.get_param_value("current")));
    Field(w, "version", info.latest);
    Field(w, "download_url",
          info.downloadUrl.empty() ? "https://" + state.Host() + "/download/archicad" : info.downloadUrl);
    Field(w, "release_notes", info.notes);
    w.EndObject();
    Json(res, 200, Text(buffer));
}

// Route order matters: the fixed endpoints are tried before the generation handlers, and those
// before the site pages, so a path handled earlier is never seen by a later handler.
void Route(const std::string& path, ServiceState& state, const ServiceConfig& config,
           const httplib::Request& req, httplib::Response& res) {
    if (req.method == "GET" && path == "/api/plugin/ui") return Page(res, ReadPage(config, "panel.html"));
    if (req.method == "GET" && path == "/device")
        return SignInPage(config, state, req.get_param_value("request"), res);
    // ApproveSignIn with an empty id approves the newest pending request. The page is then
    // rendered with the resulting status.
    if (req.method == "POST" && path == "/device/approve") {
        const std::string id = req.get_param_value("request");
        state.ApproveSignIn(id);
        return SignInPage(config, state, id, res);
    }
    if (req.method == "POST" && path == "/api/plugin/auth/init") return AuthInit(state, req, res);
    if (req.method == "GET" && path == "/api/plugin/auth/poll") return AuthPoll(state, req, res);
    if (req.method == "POST" && path == "/api/plugin/auth/revoke") return AuthRevoke(state, req, res);
    if (req.method == "GET" && path == "/api/plugin/version") return VersionCheck(state, req, res);
    if (HandleGeneration(path, state, req, res)) return;
    if (HandleSitePage(path, state.Host(), req, res)) return;
    Json(res, 404, ErrorBody("Not found"));
}

} // namespace

// state is captured by reference and must outlive the server; config is copied into the handler.
void InstallServiceApi(TlsServer& server, ServiceState& state, const ServiceConfig& config) {
    auto handler = [&state, config](const httplib::Request& req, httplib::Response& res) {
        Exchange* exchange = CurrentExchange();
        // The path comes from the raw request line rather than httplib's parsed path, so it keeps
        // the bytes as sent, including a space that was rewritten to %20 only for parsing.
        ReceivedRequest received = exchange != nullptr ? exchange->Received() : ReceivedRequest();
        const std::string path = received.target.substr(0, received.target.find('?'));
        if (exchange != nullptr) {
            // Marked before recording so the connection code does not record the same request a
            // second time, even when recording is off and Record keeps nothing.
            exchange->recorded = true;
            state.Record(std::move(received));
        }
        if (auto answer = state.TakeAnswer(path)) {
            if (exchange != nullptr) ServeQueuedAnswer(*answer, req, res, *exchange);
            return;
        }
        Route(path, state, config, req, res);
    };
    // The ".*" pattern sends every path under these six methods to the one handler.
    const std::string any = ".*";
    server.Get(any, handler);
    server.Post(any, handler);
    server.Put(any, handler);
    server.Patch(any, handler);
    server.Delete(any, handler);
    server.Options(any, handler);
}

} // namespace StandIn
