#pragma once
// The panel palette: one browser control filling the window, and the bridge behind the page's
// `sketchup` object.

#include "DG/Dialog.hpp"
#include "DG/Panel.hpp"
#include "bridge/MivoBridge.hpp"
#include "panel/MivoBrowser.hpp"

class MivoPalette : public DG::Palette, public DG::PanelObserver {
public:
    // Builds the window from dialog 32500, registers the page object and loads the page.
    MivoPalette();
    ~MivoPalette() override;

    MivoBridge& Bridge() { return bridge; }
    MivoBrowser& Browser() { return browser; }

    // Closing only hides the palette; it keeps its page for the next opening.
    void OnCloseRequest(const DG::PanelCloseRequestEvent& ev, bool* accepted) override;
    void OnResize(const DG::PanelResizeEvent& ev) override;

private:
    MivoBrowser browser;
    MivoBridge bridge;
};
