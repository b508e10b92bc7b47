/*
 * Binds one HostApp to the GTK desktop. Construction gives the host's loop a GLib pump and creates
 * the main window, and destruction undoes both in reverse order. A screenshot first waits for
 * every browser page and the window to draw.
 */
#include "desktop/DesktopSession.hpp"

#include <gtk/gtk.h>

#include "DG/Desktop.hpp"
#include "DG/HostControl.hpp"

namespace MivoDesktop {

bool DesktopSession::OpenDisplay(std::string* error) {
    // Repeat calls return at once.
    if (DG::Desktop::IsInstalled()) return true;
    g_set_prgname("mivo-host");
    g_set_application_name("Mivo host");
    return DG::Desktop::Install(error);
}

DesktopSession::DesktopSession(MivoHost::HostApp& h, std::function<void()> onQuit) : host(h) {
    host.Loop().SetPump(&pump);
    window = std::make_unique<MainWindow>(host, std::move(onQuit));
    DG::Desktop::SetMainWindow(window->Window());
}

DesktopSession::~DesktopSession() {
    DG::Desktop::SetMainWindow(nullptr);
    window.reset();
    host.Loop().SetPump(nullptr);
}

bool DesktopSession::Screenshot(const std::string& path) {
    for (DG::BrowserBase* browser : DG::Host::GetBrowsers())
        DG::Desktop::WaitForDrawing(*browser);
    window->WaitUntilDrawn();
    return SaveScreenshot(path);
}

} // namespace MivoDesktop
