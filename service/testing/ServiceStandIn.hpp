#pragma once
// A private service stand-in for one test: started as a child process on free loopback ports with
// its own state folder, routed to by the add-on's HTTP client (development builds) through
// MIVO_SERVICE_CONNECT_TO and MIVO_SERVICE_CA_FILE, and stopped (no process left) on destruction.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace MivoTest {

struct StandInRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // order and case as received
    std::string body;
    bool tlsResumed = false; // the connection resumed an earlier TLS session
};

// A reply for the next request(s) to a path. Only the fields that are set are sent.
struct StandInAnswer {
    std::string path = "*"; // the target's path part; "*" matches any
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool echo = false;
    int delayMs = 0;
    bool stall = false;
    bool closeWithoutReply = false;
    long dropAfterBytes = -1;
    long stallAfterBytes = -1;
    long chunkBytes = 0;
    int chunkDelayMs = 0;
    int times = 1; // 0: every request until cleared
};

// Create it on the thread that runs the test: the child is killed when the thread that started it
// ends (so a crashed test leaves nothing running).
class ServiceStandIn {
public:
    // Starts the stand-in; Started() tells whether it is up. With route = true the environment
    // variables that point the client here are set until destruction. A host name other than the
    // default makes it present a certificate for that name instead.
    explicit ServiceStandIn(bool route = true, const std::string& host = std::string());
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    bool Started() const { return port_ > 0; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    int ControlPort() const { return controlPort_; }
    const std::string& StateFolder() const { return stateFolder_; }
    std::string CaFile() const { return stateFolder_ + "/ca.pem"; }
    // "127.0.0.1:PORT", the value for MIVO_SERVICE_CONNECT_TO.
    std::string ConnectTo() const;

    bool Queue(const StandInAnswer& answer);
    bool ClearAnswers();
    std::vector<StandInRequest> Requests();
    bool ClearRequests();
    bool SetRecording(bool on);
    // Approves a pending sign-in (the newest when requestId is empty); the token, or empty.
    std::string Approve(const std::string& requestId = std::string());
    bool Expire(const std::string& requestId);
    // A token the service accepts, with that many credits (negative: the default).
    std::string IssueToken(int credits = -1);
    bool SetVersion(const std::string& latest, const std::string& notes = std::string(),
                    const std::string& downloadUrl = std::string());
    bool Reset();

    // A raw control call: status (0 when the control port did not answer) and reply body.
    std::pair<int, std::string> Control(const std::string& method, const std::string& path,
                                        const std::string& jsonBody = std::string());

private:
    void Stop();
    void SetEnv(const char* name, const std::string& value);

    pid_t pid_ = -1;
    int port_ = 0;
    int controlPort_ = 0;
    std::string stateFolder_;
    std::string error_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

} // namespace MivoTest
