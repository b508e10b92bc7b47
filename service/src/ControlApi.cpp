/*
 * Registers the control endpoints on an httplib server and maps each one to a ServiceState call.
 * Request bodies are parsed with rapidjson, and replies are built with the JSON writer helpers or
 * fixed strings. Answers are checked in full by ParseAnswer before any is queued. Each handler
 * lambda holds ServiceState by reference, so the state must outlive the server. Bad JSON answers
 * 400, unknown sign-in ids answer 404, and other outcomes answer 200.
 */
#include "ControlApi.hpp"

#include "Base64Text.hpp"
#include "JsonText.hpp"

namespace StandIn {
namespace {

// Sets the status and a JSON body. It returns void, so handlers can write return Json(...) to
// answer and leave in one statement.
void Json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

// Only values RapidJSON holds as int64 count. Missing members and non-integers such as 1.5, "3" or
// true give the fallback.
long LongMember(const rapidjson::Value& v, const char* name, long fallback) {
    auto it = v.FindMember(name);
    return it != v.MemberEnd() && it->value.IsInt64() ? static_cast<long>(it->value.GetInt64()) : fallback;
}

// False unless the member is present and literally true; a string "true" or the number 1 both
// count as false.
bool BoolMember(const rapidjson::Value& v, const char* name) {
    auto it = v.FindMember(name);
    return it != v.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

// Uses the comma form to set error and return false in one statement. path is only overwritten
// when present, so a missing path keeps Answer's default. A non-empty bodyBase64 is decoded after
// the text body is read. Defaults: status 200, times 1, dropAfterBytes and stallAfterBytes -1,
// delays and chunkBytes 0. Integer members are narrowed to int by static_cast.
bool ParseAnswer(const rapidjson::Value& v, Answer& answer, std::string& error) {
    if (!v.IsObject()) return error = "an answer must be an object", false;
    if (v.HasMember("path")) answer.path = StringMember(v, "path");
    answer.status = static_cast<int>(LongMember(v, "status", 200));
    answer.body = StringMember(v, "body");
    const std::string base64 = StringMember(v, "bodyBase64");
    if (!base64.empty() && !DecodeBase64(base64, answer.body))
        return error = "bodyBase64 is not Base64", false;
    // Headers may be an object {"name": "value"} or an array of [name, value] pairs; only the
    // array form allows repeated names. Non-string entries and pairs of the wrong size are skipped
    // without error, and any other headers type is ignored.
    auto headers = v.FindMember("headers");
    if (headers != v.MemberEnd()) {
        if (headers->value.IsObject()) {
            for (const auto& m : headers->value.GetObject())
                if (m.value.IsString()) answer.headers.emplace_back(m.name.GetString(), m.value.GetString());
        } else if (headers->value.IsArray()) {
            for (const auto& pair : headers->value.GetArray())
                if (pair.IsArray() && pair.Size() == 2 && pair[0].IsString() && pair[1].IsString())
                    answer.headers.emplace_back(pair[0].GetString(), pair[1].GetString());
        }
    }
    answer.echo = BoolMember(v, "echo");
    answer.delayMs = static_cast<int>(LongMember(v, "delayMs", 0));
    answer.stall = BoolMember(v, "stall");
    answer.closeWithoutReply = BoolMember(v, "closeWithoutReply");
    answer.dropAfterBytes = LongMember(v, "dropAfterBytes", -1);
    answer.stallAfterBytes = LongMember(v, "stallAfterBytes", -1);
    answer.chunkBytes = LongMember(v, "chunkBytes", 0);
    answer.chunkDelayMs = static_cast<int>(LongMember(v, "chunkDelayMs", 0));
    answer.times = static_cast<int>(LongMember(v, "times", 1));
    return true;
}

void QueueAnswers(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    rapidjson::Document doc;
    doc.Parse(req.body.c_str(), req.body.size());
    if (doc.HasParseError()) return Json(res, 400, ErrorBody("invalid JSON"));
    std::vector<Answer> answers;
    std::string error;
    // take stops at the first bad answer and leaves error set. The caller then answers 400 before
    // anything is queued, so a batch is accepted whole or not at all.
    auto take = [&](const rapidjson::Value& v) {
        Answer answer;
        if (!ParseAnswer(v, answer, error)) return false;
        answers.push_back(std::move(answer));
        return true;
    };
    if (doc.IsArray()) {
        for (const auto& v : doc.GetArray())
            if (!take(v)) return Json(res, 400, ErrorBody(error));
    } else if (!take(doc)) {
        return Json(res, 400, ErrorBody(error));
    }
    // Answers are queued in array order only after every element has parsed. An empty array queues
    // nothing and answers {"queued":0}.
    for (auto& answer : answers)
        state.QueueAnswer(std::move(answer));
    Json(res, 200, "{\"queued\":" + std::to_string(answers.size()) + "}");
}

// Serialises the recorded requests. Headers become [name, value] arrays, so order and duplicate
// names survive. The body is Base64 because it may be binary.
void ListRequests(ServiceState& state, httplib::Response& res) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartArray();
    for (const auto& r : state.Requests()) {
        w.StartObject();
        Field(w, "method", r.method);
        Field(w, "target", r.target);
        w.Key("headers");
        w.StartArray();
        for (const auto& h : r.headers) {
            w.StartArray();
            w.String(h.first.c_str(), static_cast<rapidjson::SizeType>(h.first.size()));
            w.String(h.second.c_str(), static_cast<rapidjson::SizeType>(h.second.size()));
            w.EndArray();
        }
        w.EndArray();
        Field(w, "body", EncodeBase64(r.body));
        w.Key("tlsResumed");
        w.Bool(r.tlsResumed);
        w.EndObject();
    }
    w.EndArray();
    Json(res, 200, Text(buffer));
}

// An empty body counts as "{}", so endpoints whose fields are all optional accept a bare POST.
// Anything that parses to a non-object, such as an array, is rejected.
bool ParseObject(const httplib::Request& req, rapidjson::Document& doc) {
    doc.Parse(req.body.empty() ? "{}" : req.body.c_str());
    return !doc.HasParseError() && doc.IsObject();
}

} // namespace

void InstallControlApi(httplib::Server& server, ServiceState& state) {
    // Health touches no state, so it answers whatever the state holds.
    server.Get("/control/health",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.Post("/control/answers", [&state](const httplib::Request& req, httplib::Response& res) {
        QueueAnswers(state, req, res);
    });
    server.Delete("/control/answers", [&state](const httplib::Request&, httplib::Response& res) {
        state.ClearAnswers();
        Json(res, 200, "{}");
    });
    server.Get("/control/requests",
               [&state](const httplib::Request&, httplib::Response& res) { ListRequests(state, res); });
    server.Delete("/control/requests", [&state](const httplib::Request&, httplib::Response& res) {
        state.ClearRequests();
        Json(res, 200, "{}");
    });
    server.Post("/control/recording", [&state](const httplib::Request& req, httplib::Response& res) {
        rapidjson::Document doc;
        if (!ParseObject(req, doc)) return Json(res, 400, ErrorBody("invalid JSON"));
        // If enabled is missing or not a bool, recording is turned off.
        state.SetRecording(BoolMember(doc, "enabled"));
        Json(res, 200, "{}");
    });
    server.Post("/control/approve", [&state](const httplib::Request& req, httplib::Response& res) {
        rapidjson::Document doc;
        if (!ParseObject(req, doc)) return Json(res, 400, ErrorBody("invalid JSON"));
        // A missing requestId passes an empty string, and ApproveSignIn decides which request that
        // selects. An empty result answers 404.
        const auto signIn = state.ApproveSignIn(StringMember(doc, "requestId"));
        if (!signIn) return Json(res, 404, ErrorBody("no pending sign-in request"));
        rapidjson::StringBuffer buffer;
        JsonWriter w(buffer);
        w.StartObject();
        Field(w, "requestId", signIn->requestId);
        Field(w, "token", signIn->token);
        w.EndObject();
        Json(res, 200, Text(buffer));
    });
    server.Post("/control/expire", [&state](const httplib::Request& req, httplib::Response& res) {
        rapidjson::Document doc;
        if (!ParseObject(req, doc)) return Json(res, 400, ErrorBody("invalid JSON"));
        if (!state.ExpireSignIn(StringMember(doc, "requestId")))
            return Json(res, 404, ErrorBody("no such pending request"));
        Json(res, 200, "{}");
    });
    server.Post("/control/tokens", [&state](const httplib::Request& req, httplib::Response& res) {
        rapidjson::Document doc;
        if (!ParseObject(req, doc)) return Json(res, 400, ErrorBody("invalid JSON"));
        // credits falls back to ServiceState::kStartCredits, and token falls back to an empty
        // string. The reply carries whatever token IssueToken returned.
        const std::string token =
            state.IssueToken(static_cast<int>(LongMember(doc, "credits", ServiceState::kStartCredits)),
                             StringMember(doc, "token"));
        rapidjson::StringBuffer buffer;
        JsonWriter w(buffer);
        w.StartObject();
        Field(w, "token", token);
        w.EndObject();
        Json(res, 200, Text(buffer));
    });
    server.Post("/control/version", [&state](const httplib::Request& req, httplib::Response& res) {
        rapidjson::Document doc;
        if (!ParseObject(req, doc)) return Json(res, 400, ErrorBody("invalid JSON"));
        // A whole new VersionInfo is set, so missing fields replace earlier values with empty
        // strings.
        VersionInfo info;
        info.latest = StringMember(doc, "latest");
        info.notes = StringMember(doc, "notes");
        info.downloadUrl = StringMember(doc, "downloadUrl");
        state.SetVersion(std::move(info));
        Json(res, 200, "{}");
    });
    server.Post("/control/reset", [&state](const httplib::Request&, httplib::Response& res) {
        state.Reset();
        Json(res, 200, "{}");
    });
}

} // namespace StandIn
