#pragma once
// The preview palette: one plain browser control filling the window. Unlike the panel it has no
// navigation filter and no page object, so the page it shows cannot reach the add-on.

#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"
#include "DG/Panel.hpp"

class MivoPreview : public DG::Palette, public DG::PanelObserver {
public:
    // Builds the window from dialog 32501 and starts its event processing; shows nothing yet.
    MivoPreview();
    ~MivoPreview() override;

    DG::Browser& Browser() { return browser; }

    // Closing only hides the preview; the next preview shows it again.
    void OnCloseRequest(const DG::PanelCloseRequestEvent& ev, bool* accepted) override;
    void OnResize(const DG::PanelResizeEvent& ev) override;

private:
    DG::Browser browser;
};
