#pragma once
// The host's main loop on the desktop: while it waits for tasks, GLib's default main context (GTK,
// WebKit) runs; a posted task wakes it.

#include "MainLoop.hpp"

namespace MivoDesktop {

class GLibPump : public MivoHost::MainLoop::Pump {
public:
    void Wake() override;
    void WaitUntil(MivoHost::MainLoop::Clock::time_point end) override;
};

} // namespace MivoDesktop
