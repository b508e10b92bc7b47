#pragma once
// Panels: the client area of a dialog or palette, the items on it and the observers that hear about
// it. Notifications reach observers on the main thread.

#include <cstdint>
#include <vector>

#include "GS/UniString.hpp"

namespace DG {

class Item;
class Panel;

// A rectangle in panel coordinates: left/top inclusive, right/bottom exclusive.
struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t GetWidth() const { return right - left; }
    std::int32_t GetHeight() const { return bottom - top; }
};

class PanelEvent {
public:
    explicit PanelEvent(Panel& source) : source(&source) {}
    Panel* GetSource() const { return source; }

private:
    Panel* source;
};

// The user (or the host) asks to close the panel's window.
class PanelCloseRequestEvent : public PanelEvent {
public:
    using PanelEvent::PanelEvent;
};

// The panel's size changed by the given amounts (new size minus old size).
class PanelResizeEvent : public PanelEvent {
public:
    PanelResizeEvent(Panel& source, std::int32_t horizontalChange, std::int32_t verticalChange)
        : PanelEvent(source), dh(horizontalChange), dv(verticalChange) {}
    std::int32_t GetHorizontalChange() const { return dh; }
    std::int32_t GetVerticalChange() const { return dv; }

private:
    std::int32_t dh, dv;
};

class PanelObserver {
public:
    virtual ~PanelObserver();

    // Set *accepted to true to let the window close; it stays open otherwise.
    virtual void OnCloseRequest(const PanelCloseRequestEvent& ev, bool* accepted);
    virtual void OnResize(const PanelResizeEvent& ev);
    virtual void OnOpened(const PanelEvent& ev);
    virtual void OnClosed(const PanelEvent& ev);
};

class Panel {
public:
    virtual ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Observers are told in the order they were attached; attaching twice has no further effect.
    void Attach(PanelObserver& observer);
    void Detach(PanelObserver& observer);

    const GS::UniString& GetTitle() const { return title; }
    void SetTitle(const GS::UniString& newTitle) { title = newTitle; }
    std::int32_t GetClientWidth() const { return width; }
    std::int32_t GetClientHeight() const { return height; }

    // The item with this id, or null.
    Item* GetItem(std::int16_t itemId) const;
    const std::vector<Item*>& GetItems() const { return items; }

    // Host side: the window was resized to a new client size; observers hear the change.
    void SetClientSize(std::int32_t newWidth, std::int32_t newHeight);
    // Host side: the window's close box was used. Answers whether an observer accepted.
    bool RequestClose();

    // Where an item of this id sits according to the panel's dialog resource; false if it has none.
    bool GetItemTemplate(std::int16_t itemId, Rect* rect) const;

protected:
    Panel(const GS::UniString& title, std::int32_t width, std::int32_t height);
    // Dialog resources list their items; Item's constructor looks its place up here.
    struct ItemTemplate {
        std::int16_t id;
        Rect rect;
    };
    void AddItemTemplate(std::int16_t itemId, const Rect& rect);
    // Sets the size a window starts with (no notification).
    void SetInitialSize(std::int32_t initialWidth, std::int32_t initialHeight);
    // Whether notifications are delivered now (modeless windows only while processing events).
    virtual bool DeliversEvents() const { return true; }
    void NotifyOpened();
    void NotifyClosed();

private:
    friend class Item;
    void RegisterItem(Item* item);
    void UnregisterItem(Item* item);

    GS::UniString title;
    std::int32_t width, height;
    std::vector<PanelObserver*> observers;
    std::vector<Item*> items;
    std::vector<ItemTemplate> templates;
};

} // namespace DG
