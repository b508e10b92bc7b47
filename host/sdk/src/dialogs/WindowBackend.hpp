#pragma once
// The seam between the dialog classes and a windowing backend. Without one (the headless host)
// windows are records only and browser controls are headless pages; a backend installed by the host
// program before the add-on creates any window (the desktop host's GTK backend) gets told what
// happens to windows and items, and makes the browser controls' engines.

#include <memory>

#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"

namespace DG {

class WebView;

namespace Host {

class WindowBackend {
public:
    virtual ~WindowBackend();

    virtual std::unique_ptr<WebView> CreateWebView(BrowserBase& owner) = 0;

    // A modeless window was constructed (its derived parts are not yet) or is being destroyed.
    virtual void WindowCreated(ModelessBase& window);
    virtual void WindowDestroyed(ModelessBase& window);
    virtual void WindowShown(ModelessBase& window);
    virtual void WindowHidden(ModelessBase& window);
    virtual void WindowRaised(ModelessBase& window);
    // The host side set the panel's client size (SetClientSize).
    virtual void PanelResized(Panel& panel);
    // An item was moved or resized.
    virtual void ItemPlaced(Item& item);
};

// Null goes back to the headless behaviour. Install before any window or browser control exists.
void SetWindowBackend(WindowBackend* backend);
WindowBackend* CurrentWindowBackend();

} // namespace Host
} // namespace DG
