#include "account/DeviceLogin.hpp"

#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "account/SignInUrl.hpp"
#include "account/TokenStore.hpp"
#include "net/MivoHttp.hpp"
#include "os/OpenUrl.hpp"
#include "storage/DebugLog.hpp"

#include "GS/ObjectState.hpp"

std::atomic<bool> LoginInProgress{false};

namespace {

constexpr std::uint32_t kLoginTimeoutMs = 30000;
constexpr int kPollStep = 5;    // what the poll counter grows by after each poll
constexpr int kPollLimit = 300; // the counter value at which the flow gives up
constexpr std::int32_t kTokenValidDays = 90;

// A string member of the record; empty when it is missing or not a string.
std::string StringMember(const GS::ObjectState& record, const char* name) {
    GS::UniString value;
    if (!record.Get(GS::UniString(name), value)) return std::string();
    return value.ReleaseUtf8();
}

void Log(std::string line) {
    DebugLog(GS::UniString(std::move(line)));
}

} // namespace

bool RunDeviceLogin(std::chrono::milliseconds pollWait) {
    Log("Login: start");

    GS::ObjectState request;
    request.Add(GS::UniString("deviceName"), "ARCHICAD (Mivo)");
    short status = 0;
    GS::ObjectState answer;
    GS::UniString answerText;
    const std::int32_t initResult =
        MivoHttp::SendJsonRequest(GS::UniString("POST"), GS::UniString("/api/plugin/auth/init"), &request,
                                  GS::UniString(), status, answer, answerText, kLoginTimeoutMs);
    Log("Login: init err=" + std::to_string(initResult) + " status=" + std::to_string(status));
    if (initResult != 0 || status < 200 || status > 299) return false;

    const std::string requestId = StringMember(answer, "requestId");
    const std::string codeVerifier = StringMember(answer, "codeVerifier");
    const std::string authUrl = StringMember(answer, "authUrl");
    Log("Login: authUrl=" + authUrl);
    if (authUrl.empty()) return false;

    // A page outside the service is never opened; the flow still waits, since the person may reach
    // the right page another way.
    if (IsAllowedSignInUrl(authUrl)) {
        MivoOs::OpenInBrowser(authUrl);
        Log("Login: browser opened");
    }

    // Inserted as received: the service hands out values that need no escaping.
    const GS::UniString pollPath("/api/plugin/auth/poll?id=" + requestId + "&code=" + codeVerifier);
    for (int t = 0;;) {
        std::this_thread::sleep_for(pollWait);
        const std::int32_t result =
            MivoHttp::SendJsonRequest(GS::UniString("GET"), pollPath, nullptr, GS::UniString(), status,
                                      answer, answerText, kLoginTimeoutMs);
        const std::string st = StringMember(answer, "status");
        Log("Login: poll t=" + std::to_string(t) + " err=" + std::to_string(result) +
            " status=" + std::to_string(status) + " st=" + st);

        if (result == 0 && st == "approved") {
            GS::UniString token;
            if (answer.Get(GS::UniString("token"), token) && !token.IsEmpty()) {
                SaveToken(token, kTokenValidDays);
                Log("Login: APPROVED, token saved (len=" + std::to_string(token.GetLength()) + ")");
                return true;
            }
            Log("Login: approved but no token");
            return false;
        }
        if (result == 0 && st == "expired") {
            Log("Login: expired");
            return false;
        }
        t += kPollStep;
        if (t >= kPollLimit) {
            Log("Login: timeout");
            return false;
        }
    }
}

bool StartDeviceLogin() {
    if (LoginInProgress.exchange(true)) return false; // one flow at a time
    try {
        std::thread([] {
            RunDeviceLogin();
            LoginInProgress.store(false);
        }).detach();
        return true;
    } catch (const std::exception& e) {
        // Nothing would ever clear the flag, and the exception must not reach the host's menu call.
        LoginInProgress.store(false);
        Log(std::string("Login: no thread: ") + e.what());
        return false;
    }
}
