/*
 * Forwards the add-on's requests to the host through a table of function pointers that the host
 * hands over. BindHostServices copies that table into file-local storage, and SetHostToken records
 * the host's handle. Each wrapper reads its entry from the copy and answers kErrNoService when the
 * entry is null. Otherwise it calls the entry, most of them passing the current token first. The
 * requests routed through HostInvoke share one entry and are told apart by a code.
 */
#include "shell/HostServices.hpp"

#include <cstring>

#include "GS/Root.hpp"

namespace {

// A by-value copy of the host's table, so the wrappers never go back to the pointer that
// BindHostServices received.
AddOn::HostServiceTable HostServiceTable;
std::atomic<bool> servicesBound{false};
std::atomic<AddOn::HostToken> hostToken{nullptr}; // read by worker threads when they post

const AddOn::HostServices& Services() {
    return HostServiceTable.services;
}

} // namespace

bool ServicesBound() {
    return servicesBound.load();
}

void BindHostServices(const AddOn::HostServiceTable* table) {
    std::memcpy(&HostServiceTable, table, sizeof HostServiceTable);
    // Stored after the copy, so a thread whose ServicesBound load returns true through these
    // sequentially consistent atomics also sees the copied entries.
    servicesBound.store(true);
}

AddOn::HostToken HostToken() {
    return hostToken.load();
}
void SetHostToken(AddOn::HostToken token) {
    hostToken.store(token);
}

HostErr HostRegisterMenu(std::int16_t menuStringsId) {
    if (Services().registerMenu == nullptr) return AddOn::kErrNoService;
    AddOn::MenuRegistration menu;
    // Zero-filled first so any field not set below reaches the host as zero; this call passes no
    // token, unlike the other wrappers.
    BNFillMemory(&menu, sizeof menu, 0);
    menu.menuStringsId = menuStringsId;
    menu.promptStringsId = 0;
    menu.menuCode = 0;
    menu.flags = 0;
    return Services().registerMenu(&menu);
}

HostErr HostRegisterSupportedCommand(std::uint32_t commandCode, std::int32_t version) {
    if (Services().registerSupportedCommand == nullptr) return AddOn::kErrNoService;
    return Services().registerSupportedCommand(commandCode, version);
}

HostErr HostInstallMenuHandler(std::int16_t menuResId, AddOn::MenuHandlerFn handler) {
    if (Services().installMenuHandler == nullptr) return AddOn::kErrNoService;
    // The token is read at call time, so before SetHostToken, or after it is set back to null, the
    // host gets a null token.
    return Services().installMenuHandler(hostToken.load(), menuResId, handler);
}

HostErr HostInstallCommandHandler(std::uint32_t commandCode, std::int32_t version,
                                  AddOn::CommandHandlerFn handler) {
    if (Services().installCommandHandler == nullptr) return AddOn::kErrNoService;
    return Services().installCommandHandler(hostToken.load(), commandCode, version, handler);
}

HostErr HostRegisterModelessPalette(std::int32_t referenceId, AddOn::PaletteCallbackFn callback,
                                    std::int32_t controlFlags, const GS::Guid::Binary& guid) {
    if (Services().registerModelessPalette == nullptr) return AddOn::kErrNoService;
    AddOn::PaletteRegistration registration;
    BNFillMemory(&registration, sizeof registration, 0);
    registration.referenceId = referenceId;
    registration.callback = callback;
    registration.controlFlags = controlFlags;
    std::memcpy(registration.guid, guid.data(), sizeof registration.guid);
    return Services().registerModelessPalette(hostToken.load(), &registration);
}

void HostKeepInMemory(bool keep) {
    // Returns nothing, so a missing service is skipped without any sign to the caller.
    if (Services().keepInMemory == nullptr) return;
    Services().keepInMemory(hostToken.load(), keep);
}

// One shared entry for several host requests: `code` selects the request and what the three
// untyped arguments mean, and the arguments are passed through unchanged.
HostErr HostInvoke(std::uint32_t code, void* arg1, void* arg2, void* arg3) {
    if (Services().invoke == nullptr) return AddOn::kErrNoService;
    return Services().invoke(hostToken.load(), code, arg1, arg2, arg3);
}

HostErr HostGetMenuItemFlags(const AddOn::MenuItemRef& item, std::int32_t* flags) {
    // const_cast only so the reference fits the untyped argument slot of HostInvoke.
    return HostInvoke(AddOn::kGetMenuItemFlags, const_cast<AddOn::MenuItemRef*>(&item), flags, nullptr);
}

HostErr HostSetMenuItemFlags(const AddOn::MenuItemRef& item, std::int32_t* flags) {
    return HostInvoke(AddOn::kSetMenuItemFlags, const_cast<AddOn::MenuItemRef*>(&item), flags, nullptr);
}

HostErr HostGetCurrentWindow(AddOn::WindowInfo* info) {
    return HostInvoke(AddOn::kGetCurrentWindow, info, nullptr, nullptr);
}

HostErr HostGetSpecialFolder(std::int32_t* folderId, IO::Location* location) {
    return HostInvoke(AddOn::kGetSpecialFolder, folderId, location, nullptr);
}

HostErr HostSaveView(AddOn::SaveFileParams* file, AddOn::SavePictureParams* picture) {
    return HostInvoke(AddOn::kSaveView, file, picture, nullptr);
}

HostErr HostSubscribeProjectEvents(std::uint32_t eventMask, AddOn::ProjectEventFn handler) {
    if (Services().subscribeProjectEvents == nullptr) return AddOn::kErrNoService;
    return Services().subscribeProjectEvents(hostToken.load(), eventMask, handler);
}

HostErr HostCallFromEventLoop(const AddOn::ModuleId& target, std::uint32_t commandCode, std::int32_t version,
                              void* params, bool silentMode, AddOn::CommandCompletionFn completion) {
    if (Services().callFromEventLoop == nullptr) return AddOn::kErrNoService;
    return Services().callFromEventLoop(hostToken.load(), &target, commandCode, version, params, silentMode,
                                        completion);
}
