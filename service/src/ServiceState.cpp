#include "ServiceState.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>

namespace StandIn {

// Each random byte becomes two lowercase hex digits, high nibble first; for example byte 0x3c
// gives "3c".
std::string RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

ServiceState::ServiceState(std::string host) : host_(std::move(host)) {}

void ServiceState::QueueAnswer(Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(std::move(answer));
}

void ServiceState::ClearAnswers() {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
}

// Answers are tried in queue order and the first whose path is "*" or equal to path wins. A copy
// is returned before its count is lowered. times 2 becomes 1 and stays queued, times 1 is removed,
// and 0 or less never leaves the queue.
std::optional<Answer> ServiceState::TakeAnswer(std::string_view path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->path != "*" && it->path != path) continue;
        Answer answer = *it;
        if (it->times > 1)
            --it->times;
        else if (it->times == 1)
            answers_.erase(it);
        return answer;
    }
    return std::nullopt;
}

void ServiceState::SetRecording(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = on;
}

bool ServiceState::Recording() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recording_;
}

// Eviction removes the oldest requests, but the newest is always kept, so a single body above the
// byte limit is still stored alone. Arriving as the 257th request removes the first one.
void ServiceState::Record(ReceivedRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!recording_) return;
    recordedBytes_ += request.body.size();
    requests_.push_back(std::move(request));
    while (requests_.size() > 1 && (requests_.size() > kMaxRecorded || recordedBytes_ > kMaxRecordedBytes)) {
        recordedBytes_ -= requests_.front().body.size();
        requests_.erase(requests_.begin());
    }
}

std::vector<ReceivedRequest> ServiceState::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void ServiceState::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    recordedBytes_ = 0;
}

// An empty token gets a generated one. A token given twice adds a second account entry; Credits
// reads the first entry and RevokeToken removes every entry with that token.
std::string ServiceState::IssueToken(int credits, std::string token) {
    if (token.empty()) token = "mivo_" + RandomHex(24);
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_.emplace_back(token, credits);
    return token;
}

bool ServiceState::KnowsToken(const std::string& token) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(accounts_.begin(), accounts_.end(), [&](const auto& a) { return a.first == token; });
}

bool ServiceState::RevokeToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto before = accounts_.size();
    accounts_.erase(
        std::remove_if(accounts_.begin(), accounts_.end(), [&](const auto& a) { return a.first == token; }),
        accounts_.end());
    return accounts_.size() != before;
}

// When the balance is short, left still receives the current balance. An unknown token gets left 0
// and false.
bool ServiceState::SpendCredits(const std::string& token, int cost, int& left) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& account : accounts_) {
        if (account.first != token) continue;
        left = account.second;
        if (account.second < cost) return false;
        account.second -= cost;
        left = account.second;
        return true;
    }
    left = 0;
    return false;
}

int ServiceState::Credits(const std::string& token) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& account : accounts_)
        if (account.first == token) return account.second;
    return 0;
}

SignIn ServiceState::StartSignIn(const std::string& deviceName) {
    SignIn signIn;
    signIn.requestId = "req_" + RandomHex(12);
    signIn.codeVerifier = RandomHex(24);
    signIn.deviceName = deviceName;
    signIn.createdAt = static_cast<std::int64_t>(std::time(nullptr));
    std::lock_guard<std::mutex> lock(mutex_);
    signIns_.push_back(signIn);
    return signIn;
}

// Returns a copy, so later changes to the stored record are not seen by the caller.
std::optional<SignIn> ServiceState::FindSignIn(const std::string& requestId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (auto& signIn : signIns_) {
        if (signIn.requestId != requestId) continue;
        // Only pending requests expire: after 600 seconds a pending one becomes "expired", while
        // approved ones keep their status.
        if (signIn.status == "pending" && now - signIn.createdAt > kSignInLifetimeSeconds)
            signIn.status = "expired";
        return signIn;
    }
    return std::nullopt;
}

std::optional<SignIn> ServiceState::ApproveSignIn(const std::string& requestId) {
    std::string token = "mivo_" + RandomHex(24);
    std::lock_guard<std::mutex> lock(mutex_);
    // Searches newest first, so an empty requestId picks the most recently started pending
    // request. Given an id, a request that is already approved or expired yields nullopt and no
    // second account is created.
    for (auto it = signIns_.rbegin(); it != signIns_.rend(); ++it) {
        if (requestId.empty() ? it->status != "pending" : it->requestId != requestId) continue;
        if (it->status != "pending") return std::nullopt;
        it->status = "approved";
        it->token = token;
        // Approval creates the account with kStartCredits credits under the new token.
        accounts_.emplace_back(token, kStartCredits);
        return *it;
    }
    return std::nullopt;
}

bool ServiceState::ExpireSignIn(const std::string& requestId) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& signIn : signIns_) {
        if (signIn.requestId != requestId || signIn.status != "pending") continue;
        signIn.status = "expired";
        return true;
    }
    return false;
}

VersionInfo ServiceState::Version() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}

void ServiceState::SetVersion(VersionInfo info) {
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = std::move(info);
}

// Puts everything back to the starting state, including turning recording on again; host_ is kept.
void ServiceState::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    recording_ = true;
    requests_.clear();
    recordedBytes_ = 0;
    accounts_.clear();
    signIns_.clear();
    version_ = VersionInfo();
}

} // namespace StandIn
