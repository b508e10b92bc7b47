/*
 * Each call builds its script with the PageScripts functions and runs it in the bridge's browser.
 * A bridge without a browser turns every call into a no-op. The rvalue response overload builds
 * its script inside the body's own buffer, then passes that buffer on to KeepReplyBuffer.
 */
#include "bridge/PageCalls.hpp"

#include <utility>

#include "bridge/MivoBridge.hpp"
#include "bridge/PageScripts.hpp"
#include "net/ReplyBuffer.hpp"
#include "panel/MivoBrowser.hpp"

namespace {

void RunInPage(MivoBridge& bridge, const GS::UniString& script) {
    if (bridge.browser == nullptr) return;
    bridge.browser->ExecuteJS(script); // a failed script is not our concern: the page guards itself
}

} // namespace

void CallReceiveApiResponse(MivoBridge& bridge, const GS::UniString& requestId, const GS::UniString& body) {
    RunInPage(bridge, ReceiveApiResponseScript(requestId, body));
}

void CallReceiveApiResponse(MivoBridge& bridge, const GS::UniString& requestId, GS::UniString&& body) {
    // This check comes before the move, so without a browser the caller's body is neither consumed
    // nor kept.
    if (bridge.browser == nullptr) return;
    GS::UniString script = ReceiveApiResponseScript(requestId, std::move(body));
    // RunInPage takes the script by reference, so `script` still owns the buffer afterwards for
    // ReleaseUtf8.
    RunInPage(bridge, script);
    // The script was built in the reply's buffer: the next reply is received into it.
    KeepReplyBuffer(script.ReleaseUtf8());
}

void CallReceiveApiError(MivoBridge& bridge, const GS::UniString& requestId, const GS::UniString& message) {
    RunInPage(bridge, ReceiveApiErrorScript(requestId, message));
}

void CallReceiveCapture(MivoBridge& bridge, const GS::UniString& imageBase64, const GS::UniString& mimeType) {
    RunInPage(bridge, ReceiveCaptureScript(imageBase64, mimeType));
}

void CallReceiveCaptureInPlace(MivoBridge& bridge, std::string&& scriptWithImage,
                               const GS::UniString& mimeType) {
    RunInPage(bridge, CompleteReceiveCaptureScript(std::move(scriptWithImage), mimeType));
}

void CallSetLanguage(MivoBridge& bridge, const GS::UniString& language) {
    RunInPage(bridge, SetLanguageScript(language));
}

void CallSetBridgeInfo(MivoBridge& bridge, const GS::UniString& version) {
    RunInPage(bridge, SetBridgeInfoScript(version));
}
