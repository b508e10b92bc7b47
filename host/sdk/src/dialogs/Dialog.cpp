/*
 * Dialog reads its dialog resource once, at construction, for its title, size and item rectangles.
 * ModelessBase adds registration with the host, a visible flag and a front order, and reports each
 * change to the current window backend and to the panel's observers. Palette keeps its guid as
 * text. frontCounter is shared by all windows and gives each Show or BringToFront a newer stacking
 * number.
 */
#include "DG/Dialog.hpp"

#include <atomic>

#include "GS/Guid.hpp"
#include "dialogs/HostHooks.hpp"
#include "dialogs/WindowBackend.hpp"

namespace DG {

namespace {

// Each raise takes the next value, so a larger frontOrder means a window brought forward more
// recently. The counter is atomic, so windows raised on different threads never get the same
// number.
std::atomic<std::uint64_t> frontCounter{0};

} // namespace

// A resource that cannot be loaded leaves the title empty, the size at zero, no item templates,
// and resourceLoaded false. Item rectangles come from position and size: x 10, y 20, width 100 and
// height 30 give left 10, top 20, right 110 and bottom 50.
Dialog::Dialog(RS::ModuleRef resModule, std::int32_t resId, RS::ModuleRef /*dialIconResModule*/)
    : Panel(GS::UniString(), 0, 0), resourceModule(resModule), resourceId(resId) {
    RS::Dialog dialog;
    resourceLoaded = RS::GetDialog(resModule, resId, &dialog);
    if (!resourceLoaded) return;
    SetTitle(dialog.title);
    SetInitialSize(dialog.width, dialog.height);
    for (const RS::DialogItem& item : dialog.items) {
        Rect r;
        r.left = item.x;
        r.top = item.y;
        r.right = item.x + item.width;
        r.bottom = item.y + item.height;
        AddItemTemplate(static_cast<std::int16_t>(item.index), r);
    }
}

Dialog::~Dialog() = default;

// A nesting count; an End with no matching Begin leaves it at zero instead of going negative.
void Dialog::BeginMoveResizeItems() {
    ++moveResizeDepth;
}

void Dialog::EndMoveResizeItems() {
    if (moveResizeDepth > 0) --moveResizeDepth;
}

ModelessBase::ModelessBase(RS::ModuleRef resModule, std::int32_t resId, RS::ModuleRef dialIconResModule)
    : Dialog(resModule, resId, dialIconResModule) {
    // The window is in the registry before the backend hears of it; the destructor undoes these
    // two steps in the reverse order.
    Host::RegisterWindow(this);
    if (Host::WindowBackend* backend = Host::CurrentWindowBackend()) backend->WindowCreated(*this);
}

ModelessBase::~ModelessBase() {
    // This runs in the base destructor, so by the time the backend hears of it the derived parts
    // of the window are already destroyed.
    if (Host::WindowBackend* backend = Host::CurrentWindowBackend()) backend->WindowDestroyed(*this);
    Host::UnregisterWindow(this);
}

void ModelessBase::Show(std::int16_t /*placement*/) {
    // Headless windows have no screen place to restore; showing brings the window to the front.
    frontOrder = ++frontCounter;
    Host::WindowBackend* backend = Host::CurrentWindowBackend();
    if (visible) {
        if (backend != nullptr) backend->WindowRaised(*this);
        return;
    }
    visible = true;
    if (backend != nullptr) backend->WindowShown(*this);
    NotifyOpened();
}

void ModelessBase::Hide() {
    // Hiding a hidden window does nothing, so observers hear one close for each change from shown
    // to hidden.
    if (!visible) return;
    visible = false;
    if (Host::WindowBackend* backend = Host::CurrentWindowBackend()) backend->WindowHidden(*this);
    NotifyClosed();
}

void ModelessBase::BringToFront() {
    frontOrder = ++frontCounter;
    if (Host::WindowBackend* backend = Host::CurrentWindowBackend()) backend->WindowRaised(*this);
}

void ModelessBase::BeginEventProcessing() {
    processingEvents = true;
}

void ModelessBase::EndEventProcessing() {
    processingEvents = false;
}

Palette::Palette(RS::ModuleRef resModule, std::int32_t resId, RS::ModuleRef dialIconResModule,
                 const GS::Guid& guid)
    : ModelessBase(resModule, resId, dialIconResModule), guidText(guid.ToUniString()) {}

Palette::~Palette() = default;

} // namespace DG
