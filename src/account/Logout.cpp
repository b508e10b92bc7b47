/*
 * Signs out: a token that loads is revoked at the service with an empty POST body and the answered
 * status is logged, then the token files are removed.
 */
#include "account/Logout.hpp"

#include <string>

#include "account/TokenStore.hpp"
#include "net/MivoHttp.hpp"
#include "storage/DebugLog.hpp"

#include "GS/ObjectState.hpp"

namespace {
constexpr std::uint32_t kRevokeTimeoutMs = 8000;
}

void PerformLogout() {
    const GS::UniString token = LoadToken(); // an expired or unreadable token counts as none
    if (!token.IsEmpty()) {
        const GS::ObjectState emptyBody;
        short status = 0;
        GS::ObjectState answer;
        GS::UniString answerText;
        MivoHttp::SendJsonRequest(GS::UniString("POST"), GS::UniString("/api/plugin/auth/revoke"), &emptyBody,
                                  token, status, answer, answerText, kRevokeTimeoutMs);
        DebugLog(GS::UniString("Logout: revoke status=" + std::to_string(status)));
    }
    // Reached on every path, so a failed revoke still signs out locally.
    ClearToken();
}
