/*
 * Decides which page the panel's browser loads. A blocking GET probe of the service's UI path
 * picks the service page. Otherwise the offline page is written as a temporary file in the
 * bridge's language and loaded by its file URL.
 */
#include "panel/PanelPage.hpp"

#include <string>

#include "bridge/MivoBridge.hpp"
#include "net/MivoHttp.hpp"
#include "os/Files.hpp"
#include "panel/MivoBrowser.hpp"
#include "panel/OfflinePage.hpp"
#include "panel/ServiceUrls.hpp"
#include "storage/DebugLog.hpp"

namespace {

// This wait is spent on the calling thread each time the page is loaded while the service does not
// answer.
constexpr std::uint32_t kProbeTimeoutMs = 1500;

void LoadInBrowser(MivoBridge& bridge, const GS::UniString& url) {
    // A bridge with no browser yet makes loading do nothing.
    if (bridge.browser != nullptr) bridge.browser->LoadURL(url);
}

} // namespace

void LoadPanelPage(MivoBridge& bridge) {
    if (MivoHttp::ProbeGet(GS::UniString("/api/plugin/ui"), kProbeTimeoutMs)) {
        LoadInBrowser(bridge, PanelUrl());
        return;
    }
    DebugLog(GS::UniString("panel: offline -> splash"));
    const std::string path = WriteOfflinePage(bridge.language.Utf8());
    // Without an offline page the browser shows its own error for the unreachable service.
    LoadInBrowser(bridge, path.empty() ? PanelUrl() : GS::UniString(MivoOs::FileUrlFromPath(path)));
}
