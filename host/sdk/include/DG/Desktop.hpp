#pragma once
// The desktop backend of the dialog library (library MivoHostDesktop): palettes become GTK windows and
// browser controls WebKitGTK views. A host program installs it at start, before any add-on creates a
// window; the add-on modules are the same as with the headless backend. Main thread only; the host
// runs GLib's default main context (GTK's loop) so that windows and pages live.
//
// Pages: every page of a control with a registered object gets the object in its top frame only,
// injected before the page's own scripts; frames get nothing. Page calls reach the object's functions
// with their arguments as the page passed them (carried as JSON text and rebuilt here). Every
// navigation, of the top frame or of a frame, passes the control's OnBeforeNavigate first.
//
// Development builds follow the add-on's two routes to the service stand-in: WebKit's HTTPS goes
// through a small local relay that sends port 443 to MIVO_SERVICE_CONNECT_TO while that is set, and a
// certificate that MIVO_SERVICE_CA_FILE's authority issued for the page's host is trusted for the
// names it carries; in the private namespace nothing needs changing. Release builds ignore both.

#include <string>

#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"

namespace DG::Desktop {

// Opens the display (GTK) and installs the backend. False, with the reason, when there is no display.
// Call it before the process makes any JavaScript engine of its own (jsc_virtual_machine_new,
// DG::Host::GetScriptEngine): WebKit's pages do not load in a process where one was made first.
bool Install(std::string* error);
bool IsInstalled();

// The host's main window (a GtkWindow*): palettes are its tool windows and open beside it.
void SetMainWindow(void* gtkWindow);
// The GtkWindow* of a modeless window, or null.
void* NativeWindow(const ModelessBase& window);

// Clicks, as a person would with the mouse, the element of the browser's page whose id is `label` or
// whose text contains it (an exact text wins). False with the reason when there is none or it cannot
// be clicked; `clickedText` tells what was clicked.
bool ClickInPage(BrowserBase& browser, const std::string& label, std::string* clickedText,
                 std::string* error);

// Waits (running GLib's loop) until the browser has drawn what its page shows now.
void WaitForDrawing(BrowserBase& browser);

} // namespace DG::Desktop
