#pragma once
// What every desktop browser control shares: one ephemeral web context (no data kept on disk; the
// development routes applied once) and the helpers that wait on GLib's loop for WebKit's answers.

#include <chrono>
#include <functional>

#include <webkit2/webkit2.h>

namespace DG::Desktop {

WebKitWebContext* SharedWebContext();
// Settings for a new view: no GPU (it runs under Xvfb too), no developer extras.
WebKitSettings* NewViewSettings();

// Runs GLib's default main context until `done()` holds or `timeout` passed; answers `done()`.
bool IterateUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace DG::Desktop
