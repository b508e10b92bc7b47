#pragma once
// Registers a modeless palette with the host under the reference id derived from its GUID.

#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/Guid.hpp"

// Flags both of the add-on's palettes register with.
constexpr std::int32_t kPaletteControlFlags = 0x3F7;

// The sum, wrapping at 32 bits, of the four little-endian 32-bit words of the GUID's binary form.
std::int32_t PaletteReferenceId(const GS::Guid& guid);

AddOn::HostErr RegisterPalette(const GS::Guid& guid, AddOn::PaletteCallbackFn callback);
