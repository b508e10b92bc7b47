#pragma once
// Thin wrappers over the host's service table. A missing (null) entry answers kErrNoService without
// calling anything; otherwise the host's own error code is passed back unchanged.

#include <atomic>
#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/Guid.hpp"
#include "IO/Location.hpp"

using HostErr = AddOn::HostErr;

// Set by SetImportedFuncAddrs once the host's table has been copied.
bool ServicesBound();
void BindHostServices(const AddOn::HostServiceTable* table);

// The handle the host passed to Initialize; null before it and after FreeData.
AddOn::HostToken HostToken();
void SetHostToken(AddOn::HostToken token);

HostErr HostRegisterMenu(std::int16_t menuStringsId);
HostErr HostRegisterSupportedCommand(std::uint32_t commandCode, std::int32_t version);
HostErr HostInstallMenuHandler(std::int16_t menuResId, AddOn::MenuHandlerFn handler);
HostErr HostInstallCommandHandler(std::uint32_t commandCode, std::int32_t version,
                                  AddOn::CommandHandlerFn handler);
HostErr HostRegisterModelessPalette(std::int32_t referenceId, AddOn::PaletteCallbackFn callback,
                                    std::int32_t controlFlags, const GS::Guid::Binary& guid);
void HostKeepInMemory(bool keep);
HostErr HostGetMenuItemFlags(const AddOn::MenuItemRef& item, std::int32_t* flags);
HostErr HostSetMenuItemFlags(const AddOn::MenuItemRef& item, std::int32_t* flags);
HostErr HostSubscribeProjectEvents(std::uint32_t eventMask, AddOn::ProjectEventFn handler);
HostErr HostCallFromEventLoop(const AddOn::ModuleId& target, std::uint32_t commandCode, std::int32_t version,
                              void* params, bool silentMode, AddOn::CommandCompletionFn completion);
HostErr HostInvoke(std::uint32_t code, void* arg1, void* arg2, void* arg3);
// 'GWIN', 'GSPF' and 'SAVE': the front window, a special folder, saving the front view to a file.
HostErr HostGetCurrentWindow(AddOn::WindowInfo* info);
HostErr HostGetSpecialFolder(std::int32_t* folderId, IO::Location* location);
HostErr HostSaveView(AddOn::SaveFileParams* file, AddOn::SavePictureParams* picture);
