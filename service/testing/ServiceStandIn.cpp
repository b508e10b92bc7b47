/*
 * Runs the mivo-service executable as a child process with a fresh temporary state folder, learns
 * its two ports from the first line it prints, and then drives it over the plain-HTTP control port
 * with JSON bodies built by rapidjson. The constructor forks and execs, waits up to 15 s for that
 * line, and, when route is set, points environment variables at the child while keeping their
 * earlier values. Each control method goes through Control, which reports status 0 when the
 * control port is unknown or silent. Destruction stops the child, puts the environment back and
 * deletes the folder.
 */
#include "ServiceStandIn.hpp"

#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Base64Text.hpp"

namespace MivoTest {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed explicitly, so a string with embedded NUL bytes is written whole rather
// than cut at the first one.
void Str(Writer& w, const std::string& s) {
    w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
}

// An empty TMPDIR falls back to /tmp; mkdtemp fills in the XXXXXX in place, and an empty result
// means failure, which the constructor reports as an error.
std::string MakeStateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/mivo-service-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Reads the first line the child prints, waiting at most timeoutMs.
std::string ReadFirstLine(int fd, int timeoutMs) {
    std::string line;
    // The deadline is fixed once, so each poll waits only for what remains: with 15000 ms and 4000
    // ms already spent, the next poll waits at most 11000 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file or a read error, such as the child exiting before printing, ends the wait
        // with whatever has arrived.
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    // Bytes after the first newline are dropped; with no newline at all, find gives npos and the
    // whole partial text is returned.
    return line.substr(0, line.find('\n'));
}

// Used only for error text; it gives an empty string when the log cannot be opened.
std::string ReadLog(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[1024];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// A missing member and a non-string member both give an empty string, so callers cannot tell these
// apart from an empty value.
std::string StringOf(const rapidjson::Value& v, const char* name) {
    auto it = v.FindMember(name);
    return it != v.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

} // namespace

ServiceStandIn::ServiceStandIn(bool route, const std::string& host) {
    stateFolder_ = MakeStateFolder();
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd service; the copy that dup2 makes on stdout
    // does not carry the flag, so only stdout reaches it.
    if (stateFolder_.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = "cannot prepare the stand-in's folder or pipe";
        return;
    }
    // Taken before the fork so the child can check that its parent is still the test program.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Dies with the test program, whatever way that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl ran, the death signal would never arrive, so a changed
        // parent makes the child quit at once.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        // Its remarks go to a file in its folder rather than into the test's output.
        const int log = ::open((stateFolder_ + "/service.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // When the log cannot be opened, the child's stderr stays the test's.
        if (log >= 0) ::dup2(log, STDERR_FILENO);
        // With an empty host, the nullptr in place of "--host" ends argv early, so the service
        // keeps its built-in host name; port 0 for both ports lets the service pick free ones.
        const char* argv[] = {MIVO_SERVICE_EXECUTABLE,
                              "--port",
                              "0",
                              "--control-port",
                              "0",
                              "--state",
                              stateFolder_.c_str(),
                              host.empty() ? nullptr : "--host",
                              host.c_str(),
                              nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Because the parent's write end is closed, a child that exits makes read return 0 instead of
    // holding the wait for 15 s; a failed fork skips the wait and goes straight to the error path.
    const std::string line = pid_ > 0 ? ReadFirstLine(pipeFds[0], 15000) : std::string();
    ::close(pipeFds[0]);
    int port = 0, controlPort = 0;
    // The pattern matches the line main prints for its default bind address, which is the one used
    // here since no --bind is passed.
    if (std::sscanf(line.c_str(), "listening 127.0.0.1:%d control 127.0.0.1:%d", &port, &controlPort) != 2) {
        error_ = "the stand-in did not start: [" + line + "] " + ReadLog(stateFolder_ + "/service.log");
        // This also reaps a child that started but printed something unexpected.
        Stop();
        return;
    }
    port_ = port;
    controlPort_ = controlPort;
    if (route) {
        SetEnv("MIVO_SERVICE_CONNECT_TO", ConnectTo());
        SetEnv("MIVO_SERVICE_CA_FILE", CaFile());
    }
}

// The child is stopped first so that it is gone before its folder is removed.
ServiceStandIn::~ServiceStandIn() {
    Stop();
    // Values are restored in reverse order, so a variable set twice ends up with the value it had
    // before the first SetEnv.
    for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
    if (!stateFolder_.empty()) (void)std::system(("rm -rf '" + stateFolder_ + "'").c_str());
}

// The previous value is recorded, or nullopt when the variable was unset, so the destructor can
// restore or remove it.
void ServiceStandIn::SetEnv(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    savedEnv_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

// The child gets SIGTERM and about 2 s (100 checks, 20 ms apart) before SIGKILL; setting pid_ to
// -1 makes later calls do nothing, so the destructor after a failed start is harmless.
void ServiceStandIn::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string ServiceStandIn::ConnectTo() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::pair<int, std::string> ServiceStandIn::Control(const std::string& method, const std::string& path,
                                                    const std::string& jsonBody) {
    // controlPort_ stays 0 until a start succeeds.
    if (controlPort_ <= 0) return {0, std::string()};
    httplib::Client client("127.0.0.1", controlPort_);
    // A sanitized stand-in takes about 10 s to take in an answer of 50 MB.
    client.set_read_timeout(60, 0);
    // Any method other than GET or DELETE is sent as POST, and an empty body is sent as "{}".
    httplib::Result result =
        method == "GET" ? client.Get(path.c_str())
        : method == "DELETE"
            ? client.Delete(path.c_str())
            : client.Post(path.c_str(), jsonBody.empty() ? std::string("{}") : jsonBody, "application/json");
    if (!result) return {0, std::string()};
    return {result->status, result->body};
}

// Every field is sent, defaults included (-1 for dropAfterBytes); the body travels as base64 so
// any bytes survive JSON, and headers go as two-element arrays to keep their order and duplicates.
bool ServiceStandIn::Queue(const StandInAnswer& a) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("path");
    Str(w, a.path);
    w.Key("status");
    w.Int(a.status);
    w.Key("headers");
    w.StartArray();
    for (const auto& h : a.headers) {
        w.StartArray();
        Str(w, h.first);
        Str(w, h.second);
        w.EndArray();
    }
    w.EndArray();
    w.Key("bodyBase64");
    Str(w, StandIn::EncodeBase64(a.body));
    w.Key("echo");
    w.Bool(a.echo);
    w.Key("delayMs");
    w.Int(a.delayMs);
    w.Key("stall");
    w.Bool(a.stall);
    w.Key("closeWithoutReply");
    w.Bool(a.closeWithoutReply);
    w.Key("dropAfterBytes");
    w.Int64(a.dropAfterBytes);
    w.Key("stallAfterBytes");
    w.Int64(a.stallAfterBytes);
    w.Key("chunkBytes");
    w.Int64(a.chunkBytes);
    w.Key("chunkDelayMs");
    w.Int(a.chunkDelayMs);
    w.Key("times");
    w.Int(a.times);
    w.EndObject();
    return Control("POST", "/control/answers", std::string(buffer.GetString(), buffer.GetSize())).first ==
           200;
}

bool ServiceStandIn::ClearAnswers() {
    return Control("DELETE", "/control/answers").first == 200;
}
bool ServiceStandIn::ClearRequests() {
    return Control("DELETE", "/control/requests").first == 200;
}
bool ServiceStandIn::Reset() {
    return Control("POST", "/control/reset").first == 200;
}

bool ServiceStandIn::SetRecording(bool on) {
    return Control("POST", "/control/recording", on ? "{\"enabled\":true}" : "{\"enabled\":false}").first ==
           200;
}

// A non-200 reply, a parse error or a non-array gives an empty list, which looks the same as no
// recorded requests.
std::vector<StandInRequest> ServiceStandIn::Requests() {
    std::vector<StandInRequest> requests;
    const auto reply = Control("GET", "/control/requests");
    rapidjson::Document doc;
    doc.Parse(reply.second.c_str(), reply.second.size());
    if (reply.first != 200 || doc.HasParseError() || !doc.IsArray()) return requests;
    for (const auto& item : doc.GetArray()) {
        StandInRequest request;
        request.method = StringOf(item, "method");
        request.target = StringOf(item, "target");
        auto headers = item.FindMember("headers");
        // Header entries that are not arrays of exactly two strings are skipped silently.
        if (headers != item.MemberEnd() && headers->value.IsArray())
            for (const auto& h : headers->value.GetArray())
                if (h.IsArray() && h.Size() == 2 && h[0].IsString() && h[1].IsString())
                    request.headers.emplace_back(h[0].GetString(), h[1].GetString());
        StandIn::DecodeBase64(StringOf(item, "body"), request.body);
        const auto resumed = item.FindMember("tlsResumed");
        // Anything other than a JSON true counts as not resumed.
        request.tlsResumed =
            resumed != item.MemberEnd() && resumed->value.IsBool() && resumed->value.GetBool();
        requests.push_back(std::move(request));
    }
    return requests;
}

// An empty requestId is still sent, as "requestId":"".
std::string ServiceStandIn::Approve(const std::string& requestId) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("requestId");
    Str(w, requestId);
    w.EndObject();
    const auto reply = Control("POST", "/control/approve", buffer.GetString());
    rapidjson::Document doc;
    doc.Parse(reply.second.c_str());
    return reply.first == 200 && !doc.HasParseError() && doc.IsObject() ? StringOf(doc, "token")
                                                                        : std::string();
}

bool ServiceStandIn::Expire(const std::string& requestId) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("requestId");
    Str(w, requestId);
    w.EndObject();
    return Control("POST", "/control/expire", buffer.GetString()).first == 200;
}

// A negative count sends an empty object so that the service uses its default; IssueToken(5) sends
// {"credits":5}.
std::string ServiceStandIn::IssueToken(int credits) {
    const std::string body = credits < 0 ? "{}" : "{\"credits\":" + std::to_string(credits) + "}";
    const auto reply = Control("POST", "/control/tokens", body);
    rapidjson::Document doc;
    doc.Parse(reply.second.c_str());
    return reply.first == 200 && !doc.HasParseError() && doc.IsObject() ? StringOf(doc, "token")
                                                                        : std::string();
}

// All three fields are always sent, including empty strings.
bool ServiceStandIn::SetVersion(const std::string& latest, const std::string& notes,
                                const std::string& downloadUrl) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("latest");
    Str(w, latest);
    w.Key("notes");
    Str(w, notes);
    w.Key("downloadUrl");
    Str(w, downloadUrl);
    w.EndObject();
    return Control("POST", "/control/version", buffer.GetString()).first == 200;
}

} // namespace MivoTest
