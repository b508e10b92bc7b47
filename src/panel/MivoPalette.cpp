#include "panel/MivoPalette.hpp"

#include "bridge/MainThreadDispatch.hpp"
#include "net/ReplyBuffer.hpp"
#include "panel/PanelPage.hpp"
#include "panel/PanelPalette.hpp"
#include "panel/ServiceUrls.hpp"
#include "shell/HostServices.hpp"
#include "shell/ModuleResources.hpp"
#include "storage/LanguageFile.hpp"

namespace {
constexpr std::int32_t kPaletteDialogId = 32500;
constexpr std::int16_t kBrowserItem = 1;
} // namespace

MivoPalette::MivoPalette()
    : DG::Palette(OwnResourceModule(), kPaletteDialogId, OwnResourceModule(), PaletteGuid()),
      DG::PanelObserver(), browser(*this, kBrowserItem),
      bridge(&browser, ReadLanguage(), GS::UniString(AddOnVersion)) {
    HostSubscribeProjectEvents(AddOn::kProjectEventClose, OnProjectEvent);
    Attach(*this);
    BeginEventProcessing();
    // The page object exists before any page loads, so the first page already finds it.
    bridge.Register();
    SetActiveBridge(&bridge);
    LoadPanelPage(bridge);
}

MivoPalette::~MivoPalette() {
    // First of all, so that no answer from a worker is handed to a bridge that is going away.
    SetActiveBridge(nullptr);
    EndEventProcessing();
    ReleaseReplyBuffer(); // no page to answer: no reply to receive into it for a while
}

void MivoPalette::OnCloseRequest(const DG::PanelCloseRequestEvent&, bool* accepted) {
    HidePalette(*this);
    if (accepted != nullptr) *accepted = true;
}

void MivoPalette::OnResize(const DG::PanelResizeEvent& ev) {
    BeginMoveResizeItems();
    browser.Resize(ev.GetHorizontalChange(), ev.GetVerticalChange());
    EndMoveResizeItems();
}
