#pragma once
// The panel palette as the menu and the host's palette messages reach it.

#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/Guid.hpp"
#include "GS/UniString.hpp"

// {A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}: the host remembers the palette's place under it.
const GS::Guid& PaletteGuid();

bool PanelPaletteExists();
void CreatePalette();
void ShowPanelPalette();
void HidePanelPalette();
// Loads the panel page again in the existing palette.
void ReloadPanelPage();
// Changes the language through the palette's bridge (which also tells the page).
void ChangePanelLanguage(const GS::UniString& language);

AddOn::HostErr PaletteControlCallback(std::int32_t referenceId, std::int32_t message, void* param);
