/*
 * Page-facing actions of the bridge. PanelReady sends the stored language and version.
 * ChangeLanguage and OpenServiceUrl check their input first and silently ignore anything that
 * fails.
 */
#include "bridge/BridgeFunctions.hpp"

#include "account/Logout.hpp"
#include "bridge/MivoBridge.hpp"
#include "bridge/PageCalls.hpp"
#include "os/OpenUrl.hpp"
#include "panel/PanelPage.hpp"
#include "panel/ServiceUrls.hpp"
#include "storage/LanguageFile.hpp"

void PanelReady(MivoBridge& bridge) {
    CallSetLanguage(bridge, bridge.language);
    CallSetBridgeInfo(bridge, bridge.version);
}

void ChangeLanguage(MivoBridge& bridge, const GS::UniString& requested) {
    // Lowercased first, so the stored and sent code is lowercase whatever case the page used.
    const GS::UniString code = requested.ToLowerCase();
    if (!IsLanguageCode(code)) return;
    bridge.language = code;
    // Stored in the bridge, then the file, then sent to the page.
    WriteLanguage(code);
    CallSetLanguage(bridge, code);
}

void OpenServiceUrl(const GS::UniString& url) {
    if (!IsServicePageUrl(url)) return;
    MivoOs::OpenInBrowser(url.Utf8());
}

void LogoutAndReload(MivoBridge& bridge) {
    PerformLogout();
    // Reloads the panel so it shows the logged-out state.
    LoadPanelPage(bridge);
}
