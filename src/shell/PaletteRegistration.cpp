/*
 * Derives a palette's reference id from its GUID and registers the palette under that id with the
 * shared control flags.
 */
#include "shell/PaletteRegistration.hpp"

#include <cstring>

#include "shell/HostServices.hpp"

std::int32_t PaletteReferenceId(const GS::Guid& guid) {
    const GS::Guid::Binary& bytes = guid.GetBinary();
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = std::uint32_t(bytes[i]) | (std::uint32_t(bytes[i + 1]) << 8) |
                                   (std::uint32_t(bytes[i + 2]) << 16) | (std::uint32_t(bytes[i + 3]) << 24);
        // Example: sixteen 0xFF bytes give four words of 0xFFFFFFFF, whose sum wraps to 0xFFFFFFFC
        // and is returned as -4.
        sum += word; // wraps at 32 bits
    }
    return static_cast<std::int32_t>(sum);
}

AddOn::HostErr RegisterPalette(const GS::Guid& guid, AddOn::PaletteCallbackFn callback) {
    return HostRegisterModelessPalette(PaletteReferenceId(guid), callback, kPaletteControlFlags,
                                       guid.GetBinary());
}
