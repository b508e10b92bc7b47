/*
 * Builds the preview palette from its dialog resource, with a browser control as item 1. It
 * observes its own panel events, hides instead of closing, and resizes the browser by the window's
 * size change.
 */
#include "results/MivoPreview.hpp"

#include "results/PreviewPalette.hpp"
#include "shell/ModuleResources.hpp"

namespace {
constexpr std::int32_t kPreviewDialogId = 32501;
constexpr std::int16_t kBrowserItem = 1;
} // namespace

MivoPreview::MivoPreview()
    : DG::Palette(OwnResourceModule(), kPreviewDialogId, OwnResourceModule(), PreviewGuid()),
      DG::PanelObserver(), browser(*this, kBrowserItem) {
    Attach(*this);
    BeginEventProcessing();
}

MivoPreview::~MivoPreview() {
    EndEventProcessing();
}

void MivoPreview::OnCloseRequest(const DG::PanelCloseRequestEvent&, bool* accepted) {
    Hide();
    if (accepted != nullptr) *accepted = true;
}

void MivoPreview::OnResize(const DG::PanelResizeEvent& ev) {
    BeginMoveResizeItems();
    browser.Resize(ev.GetHorizontalChange(), ev.GetVerticalChange());
    EndMoveResizeItems();
}
