#pragma once
// The binary interface between the host and an add-on module: the entry record the module fills,
// the environment record, the service table the host hands over, and the records its services take.
// Everything here is plain data with C linkage in mind; sizes and offsets are part of the contract.

#include <cstddef>
#include <cstdint>

#include "GS/UniString.hpp"

namespace IO {
class Location;
}

#if !defined(MIVO_HOST_API_VERSION)
#error "Define MIVO_HOST_API_VERSION (26, 27, 28 or 29) for code built against the host interface"
#endif

namespace AddOn {

using HostErr = std::int32_t;
using HostToken = void*;

constexpr HostErr kNoError = 0;
constexpr HostErr kErrGeneral = static_cast<HostErr>(0x81060001u);      // entry point refused (not bound)
constexpr HostErr kErrNoService = static_cast<HostErr>(0x81060387u);    // service entry missing
constexpr HostErr kErrRefused = static_cast<HostErr>(0x81060388u);      // host refused the request
constexpr HostErr kErrNotSupported = static_cast<HostErr>(0x81060389u); // service not available in this host

// Four-letter codes, built as the host's multi-character constants are.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}
constexpr std::uint32_t kGetMenuItemFlags = FourCC('G', 'M', 'I', 'F');
constexpr std::uint32_t kSetMenuItemFlags = FourCC('S', 'M', 'I', 'F');
constexpr std::uint32_t kGetCurrentWindow = FourCC('G', 'W', 'I', 'N');
constexpr std::uint32_t kGetSpecialFolder = FourCC('G', 'S', 'P', 'F');
constexpr std::uint32_t kSaveView = FourCC('S', 'A', 'V', 'E');

constexpr std::uint32_t kMenuItemChecked = 0x2; // bit of a menu item's flags

// The add-on type value CheckEnvironment answers for an ordinary add-on with menu commands.
constexpr HostErr kAddOnTypeNormal = 2;

// Palette messages the host sends to a registered modeless palette's callback.
enum PaletteMessage : std::int32_t {
    kPaletteClose = 1,
    kPaletteHideBegin = 2,
    kPaletteHideEnd = 3,
    kPaletteOpen = 6,
    kPaletteIsOpen = 7,
};

constexpr std::uint32_t kProjectEventClose = 64; // the project is being closed

// ---- entry record ------------------------------------------------------------------------------

struct HostEnvironment;
using CheckEnvironmentFn = HostErr (*)(HostEnvironment* env);
using RegisterInterfaceFn = HostErr (*)();
using InitializeFn = HostErr (*)(HostToken token);
using FreeDataFn = HostErr (*)();

// Filled by the module's GetExportedFuncAddrs; 120 bytes.
struct HostEntryRecord {
    std::int32_t interfaceVersion; // (API major << 16) | 1
    std::int32_t reserved0;
    CheckEnvironmentFn checkEnvironment;
    RegisterInterfaceFn registerInterface;
    InitializeFn initialize;
    FreeDataFn freeData;
    std::int32_t apiVersion; // API major * 1000
    std::uint8_t reserved[76];
};
static_assert(sizeof(HostEntryRecord) == 120, "entry record is 120 bytes");
static_assert(offsetof(HostEntryRecord, checkEnvironment) == 8 && offsetof(HostEntryRecord, apiVersion) == 40,
              "entry record layout");

// Handed to CheckEnvironment; the add-on fills its name and description.
struct HostEnvironment {
    std::int32_t hostApiVersion;
    std::int32_t hostLanguage; // 0: English
    GS::UniString addOnName;
    GS::UniString addOnDescription;
};

// ---- records the services take ------------------------------------------------------------------

struct MenuRegistration {
    std::int16_t menuStringsId;
    std::int16_t promptStringsId;
    std::int32_t menuCode;
    std::int32_t flags;
    std::uint8_t reserved[20];
};

struct MenuItemRef {
    std::int16_t menuResId;
    std::int16_t reserved0;
    std::int32_t itemIndex;
    std::uint8_t reserved[8];
};

struct MenuParams {
    MenuItemRef menuItemRef;
    std::uint8_t reserved[16];
};

struct ModuleId {
    std::uint32_t developerId;
    std::uint32_t localId;
};

using MenuHandlerFn = HostErr (*)(const MenuParams* params);
using CommandHandlerFn = HostErr (*)(void* params, void* resultData, bool silentMode);
using PaletteCallbackFn = HostErr (*)(std::int32_t referenceId, std::int32_t message, void* param);
using ProjectEventFn = HostErr (*)(std::uint32_t event, std::int32_t param);
using CommandCompletionFn = void (*)(void* params, HostErr result);

// 80 bytes: reference id, callback, control flags, GUID, rest zero.
struct PaletteRegistration {
    std::int32_t referenceId;
    std::int32_t reserved0;
    PaletteCallbackFn callback;
    std::int32_t controlFlags;
    std::uint8_t guid[16];
    std::uint8_t reserved[44];
};
static_assert(sizeof(PaletteRegistration) == 80, "palette registration record is 80 bytes");

// 'GWIN': the front window. The add-on zero-fills the record; the host writes the window's type
// identifier into the first field.
struct WindowInfo {
    std::int32_t typeId;
    std::int32_t reserved0;
    std::uint8_t reserved[56];
};
static_assert(sizeof(WindowInfo) == 64, "window information record is 64 bytes");

// Window type identifiers of the model's 3D views; every other type is a drawing (2D).
constexpr std::int32_t kWindowModel3D = 4;
constexpr std::int32_t kWindowDocument3D = 15;

// 'GSPF' folder identifier of the host's own temporary folder.
constexpr std::int32_t kSpecialFolderTemporary = 7;

// 'SAVE' file-save parameters: what to write, and where. Every field not named here is zero.
struct SaveFileParams {
    std::int32_t fileTypeCode; // kFileTypePng or kFileTypeJpeg of the host's API version
    std::int32_t reserved0;    // 0
    IO::Location* destination; // a file inside a folder the host handed out
    std::uint8_t reserved[48];
};
static_assert(sizeof(SaveFileParams) == 64 && offsetof(SaveFileParams, destination) == 8,
              "file-save parameters layout");

// 'SAVE' picture parameters for the image formats.
struct SavePictureParams {
    std::int32_t colourDepth; // kColourDepthTrueColour
    // [0] 0; [1] 1 for a drawing (2D view), 0 for a 3D view; [2] 0; [3] 0. Each is 0 or 1.
    std::uint8_t flags[4];
    std::uint8_t reserved[56];
};
static_assert(sizeof(SavePictureParams) == 64, "picture parameters are 64 bytes");

constexpr std::int32_t kColourDepthTrueColour = 6;

// The host's file type codes for PNG and JPEG files; they moved in API 27.
constexpr std::int32_t FileTypePng(int apiVersion) {
    return apiVersion == 26 ? 22 : 16;
}
constexpr std::int32_t FileTypeJpeg(int apiVersion) {
    return apiVersion == 26 ? 25 : 19;
}
#if MIVO_HOST_API_VERSION == 26
constexpr std::int32_t kFileTypePng = 22;
constexpr std::int32_t kFileTypeJpeg = 25;
#else
constexpr std::int32_t kFileTypePng = 16;
constexpr std::int32_t kFileTypeJpeg = 19;
#endif
static_assert(kFileTypePng == FileTypePng(MIVO_HOST_API_VERSION) &&
                  kFileTypeJpeg == FileTypeJpeg(MIVO_HOST_API_VERSION),
              "file type codes");

// ---- the service table --------------------------------------------------------------------------

struct HostServices {
    HostErr (*registerMenu)(const MenuRegistration* menu);
    HostErr (*registerSupportedCommand)(std::uint32_t commandCode, std::int32_t version);
    HostErr (*installMenuHandler)(HostToken token, std::int16_t menuResId, MenuHandlerFn handler);
    HostErr (*installCommandHandler)(HostToken token, std::uint32_t commandCode, std::int32_t version,
                                     CommandHandlerFn handler);
    HostErr (*registerModelessPalette)(HostToken token, const PaletteRegistration* registration);
    void (*keepInMemory)(HostToken token, bool keep);
    // Queries and actions addressed by four-letter code ('GMIF', 'SMIF', 'GWIN', 'GSPF', 'SAVE').
    HostErr (*invoke)(HostToken token, std::uint32_t code, void* arg1, void* arg2, void* arg3);
    HostErr (*subscribeProjectEvents)(HostToken token, std::uint32_t eventMask, ProjectEventFn handler);
    HostErr (*callFromEventLoop)(HostToken token, const ModuleId* target, std::uint32_t commandCode,
                                 std::int32_t version, void* params, bool silentMode,
                                 CommandCompletionFn completion);
};

// Size of the whole table per API version; entries beyond HostServices are the host's and unused here.
constexpr std::size_t ServiceTableSize(int apiVersion) {
    return apiVersion == 26 ? 5000 : apiVersion == 27 ? 5184 : apiVersion == 28 ? 5144 : 5152;
}

struct HostServiceTable {
    HostServices services;
    std::uint8_t hostReserved[ServiceTableSize(MIVO_HOST_API_VERSION) - sizeof(HostServices)];
};
static_assert(sizeof(HostServiceTable) == ServiceTableSize(MIVO_HOST_API_VERSION), "service table size");

// ---- the module's two exports ------------------------------------------------------------------

using GetExportedFuncAddrsFn = void (*)(HostEntryRecord* record);
using SetImportedFuncAddrsFn = HostErr (*)(const HostServiceTable* table);

constexpr const char* kGetExportedFuncAddrsName = "GetExportedFuncAddrs";
constexpr const char* kSetImportedFuncAddrsName = "SetImportedFuncAddrs";

} // namespace AddOn
