/*
 * Holds the one installed window backend in an atomic pointer, so installing and reading it need
 * no lock. It also gives every notification hook an empty default body, so a backend overrides
 * only the hooks it needs.
 */
#include "dialogs/WindowBackend.hpp"

#include <atomic>

namespace DG::Host {

namespace {
std::atomic<WindowBackend*> installed{nullptr};
}

WindowBackend::~WindowBackend() = default;
void WindowBackend::WindowCreated(ModelessBase&) {}
void WindowBackend::WindowDestroyed(ModelessBase&) {}
void WindowBackend::WindowShown(ModelessBase&) {}
void WindowBackend::WindowHidden(ModelessBase&) {}
void WindowBackend::WindowRaised(ModelessBase&) {}
void WindowBackend::PanelResized(Panel&) {}
void WindowBackend::ItemPlaced(Item&) {}

void SetWindowBackend(WindowBackend* backend) {
    installed = backend;
}

WindowBackend* CurrentWindowBackend() {
    return installed;
}

} // namespace DG::Host
