/*
 * Keeps a dialog item's rectangle and its registration with its panel. The constructor copies the
 * panel's template rectangle for the item's id and registers the item, and the destructor
 * unregisters it. Every change of rectangle keeps right ≥ left and bottom ≥ top, then tells any
 * installed window backend.
 */
#include "DG/Item.hpp"

#include <algorithm>

#include "dialogs/WindowBackend.hpp"

namespace DG {

Item::Item(const Panel& owner, std::int16_t itemId) : panel(const_cast<Panel*>(&owner)), id(itemId) {
    panel->GetItemTemplate(itemId, &rect);
    panel->RegisterItem(this);
}

Item::~Item() {
    panel->UnregisterItem(this);
}

void Item::SetRect(const Rect& newRect) {
    rect = newRect;
    rect.right = std::max(rect.left, rect.right);
    rect.bottom = std::max(rect.top, rect.bottom);
    Placed();
}

// A pure shift keeps the width and height, so no clamping is needed here.
void Item::Move(std::int32_t dx, std::int32_t dy) {
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
    Placed();
}

void Item::Resize(std::int32_t dx, std::int32_t dy) {
    rect.right = std::max(rect.left, rect.right + dx);
    rect.bottom = std::max(rect.top, rect.bottom + dy);
    Placed();
}

void Item::Placed() {
    if (Host::WindowBackend* backend = Host::CurrentWindowBackend()) backend->ItemPlaced(*this);
}

} // namespace DG
