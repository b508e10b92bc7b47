#pragma once
// The host program on a desktop: GTK windows for the add-on's palettes, WebKit pages in them, the
// main window with the menu bar and the model view, and the host's main loop running GTK's loop while
// it waits. One per process, on the main thread, around one HostApp.
//
//     std::string why;
//     if (!MivoDesktop::DesktopSession::OpenDisplay(&why)) fail(why);   // before any window exists
//     MivoHost::HostApp host;
//     MivoDesktop::DesktopSession desktop(host, [&] { host.Stop(); });
//     host.Load(module);
//     desktop.Window().Show();                 // the add-on's menus are known now
//     host.Run();                              // until the main window is closed

#include <functional>
#include <memory>
#include <string>

#include "HostApp.hpp"
#include "desktop/GLibPump.hpp"
#include "desktop/MainWindow.hpp"

namespace MivoDesktop {

class DesktopSession {
public:
    // Opens the display and installs the desktop backend of the dialog library.
    static bool OpenDisplay(std::string* error);

    DesktopSession(MivoHost::HostApp& host, std::function<void()> onQuit);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    MainWindow& Window() { return *window; }
    // Lets every page finish drawing, then writes the screen as PNG.
    bool Screenshot(const std::string& path);

private:
    MivoHost::HostApp& host;
    GLibPump pump;
    std::unique_ptr<MainWindow> window;
};

} // namespace MivoDesktop
