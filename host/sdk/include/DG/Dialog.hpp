#pragma once
// Dialogs and modeless windows: a panel with a frame, built from a dialog resource of a resource
// module. A palette is a modeless window the host keeps above the document windows.

#include <cstdint>

#include "DG/Panel.hpp"
#include "RS/Resources.hpp"

namespace GS {
class Guid;
}

namespace DG {

class Dialog : public Panel {
public:
    ~Dialog() override;

    std::int32_t GetResourceId() const { return resourceId; }
    RS::ModuleRef GetResourceModule() const { return resourceModule; }
    // True when the dialog resource was found; a missing resource leaves an empty, untitled panel.
    bool IsResourceLoaded() const { return resourceLoaded; }

    // Brackets a batch of item moves and resizes (from a resize notification, typically); the window
    // is redrawn once at the end. Nesting is allowed.
    void BeginMoveResizeItems();
    void EndMoveResizeItems();
    bool IsMovingItems() const { return moveResizeDepth > 0; }

protected:
    Dialog(RS::ModuleRef resModule, std::int32_t resId, RS::ModuleRef dialIconResModule);

private:
    RS::ModuleRef resourceModule;
    std::int32_t resourceId;
    bool resourceLoaded = false;
    int moveResizeDepth = 0;
};

// Placement values for ModelessBase::Show.
constexpr std::int16_t kShowAtRememberedPlace = -32768; // where the host last had this window

class ModelessBase : public Dialog {
public:
    ~ModelessBase() override;

    void Show(std::int16_t placement = kShowAtRememberedPlace);
    void Hide();
    bool IsVisible() const { return visible; }
    void BringToFront();
    // Larger is nearer the front; 0 for a window never shown or brought to the front.
    std::uint64_t GetFrontOrder() const { return frontOrder; }

    // Notifications (close requests, resizes) are delivered only between these two calls.
    void BeginEventProcessing();
    void EndEventProcessing();
    bool IsProcessingEvents() const { return processingEvents; }

protected:
    ModelessBase(RS::ModuleRef resModule, std::int32_t resId, RS::ModuleRef dialIconResModule);
    bool DeliversEvents() const override { return processingEvents; }

private:
    bool visible = false;
    bool processingEvents = false;
    std::uint64_t frontOrder = 0;
};

class Palette : public ModelessBase {
public:
    // From dialog resource `resId` of `resModule`; `guid` names the palette to the host, which keeps
    // its place and state under it.
    Palette(RS::ModuleRef resModule, std::int32_t resId, RS::ModuleRef dialIconResModule,
            const GS::Guid& guid);
    ~Palette() override;

    // The GUID in its text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    const GS::UniString& GetGuidText() const { return guidText; }

private:
    GS::UniString guidText;
};

} // namespace DG
