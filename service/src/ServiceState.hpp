#pragma once
// Everything the stand-in remembers: answers queued by tests, the requests it received, accounts
// (tokens and credits), sign-in requests and the version it announces. Shared by the service and
// control threads; every member function takes the one lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace StandIn {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A reply chosen by a test for the next request to a path.
struct Answer {
    std::string path = "*"; // the target's path part (before "?"); "*" matches every path
    int status = 200;
    HeaderList headers; // Content-Type defaults to application/json
    std::string body;
    bool echo = false;  // reply with the request's own body
    int delayMs = 0;    // wait before replying
    bool stall = false; // never reply; hang until the client gives up
    bool closeWithoutReply = false;
    long dropAfterBytes = -1;  // send the head and this many body bytes, then cut the connection
    long stallAfterBytes = -1; // send the head and this many body bytes, then hang
    long chunkBytes = 0;       // send the body in pieces of this size ...
    int chunkDelayMs = 0;      // ... with this pause between them
    int times = 1;             // requests it answers; 0 = every request until cleared
};

// A request exactly as it arrived.
struct ReceivedRequest {
    std::string method;
    std::string target;
    HeaderList headers; // in the order received, with their original case
    std::string body;
    bool tlsResumed = false; // the client resumed an earlier TLS session
};

struct SignIn {
    std::string requestId;
    std::string codeVerifier;
    std::string deviceName;
    std::string status = "pending"; // pending, approved, expired
    std::string token;
    std::int64_t createdAt = 0;
};

struct VersionInfo {
    std::string latest = "1.0.0";
    std::string notes;
    std::string downloadUrl; // empty: https://<host>/download/archicad
};

class ServiceState {
public:
    explicit ServiceState(std::string host);

    const std::string& Host() const { return host_; }

    void QueueAnswer(Answer answer);
    void ClearAnswers();
    std::optional<Answer> TakeAnswer(std::string_view path);

    void SetRecording(bool on);
    bool Recording() const;
    void Record(ReceivedRequest request);
    std::vector<ReceivedRequest> Requests() const;
    void ClearRequests();

    std::string IssueToken(int credits, std::string token = std::string());
    bool KnowsToken(const std::string& token) const;
    bool RevokeToken(const std::string& token);
    // Takes cost credits; false (and nothing taken) when there are not enough. left gets the balance.
    bool SpendCredits(const std::string& token, int cost, int& left);
    int Credits(const std::string& token) const;

    SignIn StartSignIn(const std::string& deviceName);
    std::optional<SignIn> FindSignIn(const std::string& requestId);
    // Approves the request (the newest pending one when requestId is empty); the approved record.
    std::optional<SignIn> ApproveSignIn(const std::string& requestId);
    bool ExpireSignIn(const std::string& requestId);

    VersionInfo Version() const;
    void SetVersion(VersionInfo info);

    void Reset();

    static constexpr int kStartCredits = 25;
    // The newest requests are kept, up to this many and this many body bytes in all.
    static constexpr std::size_t kMaxRecorded = 256;
    static constexpr std::size_t kMaxRecordedBytes = 128u * 1024 * 1024;
    static constexpr std::int64_t kSignInLifetimeSeconds = 600;

private:
    mutable std::mutex mutex_;
    std::string host_;
    std::vector<Answer> answers_;
    bool recording_ = true;
    std::vector<ReceivedRequest> requests_;
    std::size_t recordedBytes_ = 0;
    std::vector<std::pair<std::string, int>> accounts_; // token, credits
    std::vector<SignIn> signIns_;
    VersionInfo version_;
};

// A random identifier of 2 * bytes hexadecimal digits.
std::string RandomHex(std::size_t bytes);

} // namespace StandIn
