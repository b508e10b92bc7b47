#pragma once
// A browser control's engine on the desktop: a WebKitWebView with its own user content manager
// (registered objects, host page functions and the console, injected into the top frame at document
// start) and one script message handler through which the page reaches the host.

#include <memory>

#include <webkit2/webkit2.h>

#include "dialogs/WebView.hpp"

namespace DG::Desktop {

class GtkWindows;

std::unique_ptr<WebView> CreateDesktopWebView(BrowserBase& owner, GtkWindows& windows);

// The WebKitWebView of a desktop browser control (null for another backend's control).
WebKitWebView* NativeView(BrowserBase& browser);

} // namespace DG::Desktop
