#pragma once
// A control on a panel, placed by the panel's dialog resource.

#include <cstdint>

#include "DG/Panel.hpp"

namespace DG {

class Item {
public:
    virtual ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    Panel* GetPanel() const { return panel; }
    std::int16_t GetId() const { return id; }

    Rect GetRect() const { return rect; }
    std::int32_t GetWidth() const { return rect.GetWidth(); }
    std::int32_t GetHeight() const { return rect.GetHeight(); }
    void SetRect(const Rect& newRect);
    // Moves the item by (dx, dy), keeping its size.
    void Move(std::int32_t dx, std::int32_t dy);
    // Grows the item by (dx, dy) (negative values shrink it), keeping its top-left corner. The size
    // never goes below zero.
    void Resize(std::int32_t dx, std::int32_t dy);

    void Show() { visible = true; }
    void Hide() { visible = false; }
    bool IsVisible() const { return visible; }

protected:
    // The item's place comes from the panel's dialog resource; an id the resource does not list gets
    // an empty rectangle at the origin.
    Item(const Panel& panel, std::int16_t itemId);

private:
    void Placed(); // tells a windowing backend

    Panel* panel;
    std::int16_t id;
    Rect rect;
    bool visible = true;
};

} // namespace DG
