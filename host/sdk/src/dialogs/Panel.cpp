/*
 * Keeps a panel's client size, its observers, its item templates and its live items. Size changes
 * first reach any installed window backend, then a copy of the observer list. Items look up their
 * starting rectangle with GetItemTemplate and add or remove themselves through RegisterItem and
 * UnregisterItem.
 */
#include <algorithm>

#include "DG/Item.hpp"
#include "DG/Panel.hpp"
#include "dialogs/WindowBackend.hpp"

namespace DG {

PanelObserver::~PanelObserver() = default;
void PanelObserver::OnCloseRequest(const PanelCloseRequestEvent&, bool*) {}
void PanelObserver::OnResize(const PanelResizeEvent&) {}
void PanelObserver::OnOpened(const PanelEvent&) {}
void PanelObserver::OnClosed(const PanelEvent&) {}

Panel::Panel(const GS::UniString& panelTitle, std::int32_t w, std::int32_t h)
    : title(panelTitle), width(std::max(0, w)), height(std::max(0, h)) {}

Panel::~Panel() {
    // Items normally go first (they are members of the derived window); any left forget their panel.
    items.clear();
}

// Attaching the same observer twice has no effect, so it is told each event once.
void Panel::Attach(PanelObserver& observer) {
    if (std::find(observers.begin(), observers.end(), &observer) == observers.end())
        observers.push_back(&observer);
}

void Panel::Detach(PanelObserver& observer) {
    // Detaching an observer that was never attached does nothing.
    observers.erase(std::remove(observers.begin(), observers.end(), &observer), observers.end());
}

Item* Panel::GetItem(std::int16_t itemId) const {
    for (Item* item : items)
        if (item->GetId() == itemId) return item;
    return nullptr;
}

// Negative sizes clamp to 0 before the deltas are taken. For example, width 100 and newWidth -5
// give a width of 0 and dh = -100.
void Panel::SetClientSize(std::int32_t newWidth, std::int32_t newHeight) {
    newWidth = std::max(0, newWidth);
    newHeight = std::max(0, newHeight);
    const std::int32_t dh = newWidth - width;
    const std::int32_t dv = newHeight - height;
    width = newWidth;
    height = newHeight;
    // An unchanged size reaches neither the backend nor the observers.
    if (dh == 0 && dv == 0) return;
    if (Host::WindowBackend* backend = Host::CurrentWindowBackend()) backend->PanelResized(*this);
    if (!DeliversEvents()) return;
    const PanelResizeEvent ev(*this, dh, dv);
    // A copy: an observer may detach itself while being told.
    const std::vector<PanelObserver*> current = observers;
    for (PanelObserver* observer : current)
        observer->OnResize(ev);
}

bool Panel::RequestClose() {
    if (!DeliversEvents()) return false;
    // Every observer gets the same flag, and the final value after the last observer is the
    // answer. With no observer the close is refused.
    bool accepted = false;
    const PanelCloseRequestEvent ev(*this);
    const std::vector<PanelObserver*> current = observers;
    for (PanelObserver* observer : current)
        observer->OnCloseRequest(ev, &accepted);
    return accepted;
}

void Panel::NotifyOpened() {
    const PanelEvent ev(*this);
    const std::vector<PanelObserver*> current = observers;
    for (PanelObserver* observer : current)
        observer->OnOpened(ev);
}

void Panel::NotifyClosed() {
    const PanelEvent ev(*this);
    const std::vector<PanelObserver*> current = observers;
    for (PanelObserver* observer : current)
        observer->OnClosed(ev);
}

// When several templates share an id, the first one added wins.
bool Panel::GetItemTemplate(std::int16_t itemId, Rect* rect) const {
    for (const ItemTemplate& t : templates) {
        if (t.id == itemId) {
            if (rect != nullptr) *rect = t.rect;
            return true;
        }
    }
    return false;
}

void Panel::AddItemTemplate(std::int16_t itemId, const Rect& rect) {
    templates.push_back({itemId, rect});
}

// Unlike SetClientSize, this sets the size quietly, with no backend call and no observer events.
void Panel::SetInitialSize(std::int32_t initialWidth, std::int32_t initialHeight) {
    width = std::max(0, initialWidth);
    height = std::max(0, initialHeight);
}

void Panel::RegisterItem(Item* item) {
    items.push_back(item);
}

void Panel::UnregisterItem(Item* item) {
    // Removes every entry for this item, not only the first.
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

} // namespace DG
