#pragma once
// The one panel palette of the process, as the menu, the host's palette messages and project events
// reach it.

#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/Guid.hpp"
#include "GS/Ref.hpp"

class MivoPalette;

// {A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}: the host remembers the palette's place under it.
const GS::Guid& PaletteGuid();

// Empty until the palette is first created and again after the project closes (event 64).
extern GS::Ref<MivoPalette> PaletteInstance;

// Builds the palette (which loads the page) and makes it PaletteInstance; keeps the module in memory.
void CreatePalette();
// Shows or hides the palette; the check mark of menu item 1 follows.
void ShowPalette(MivoPalette& palette);
void HidePalette(MivoPalette& palette);

AddOn::HostErr PaletteControlCallback(std::int32_t referenceId, std::int32_t message, void* param);
AddOn::HostErr OnProjectEvent(std::uint32_t event, std::int32_t param);
