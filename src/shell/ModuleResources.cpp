/*
 * Keeps the reference to the module's own resources in one file-local variable. OpenOwnResources
 * must run before the string and identifier lookups read it, and CloseOwnResources puts back
 * RS::kNoModule.
 */
#include "shell/ModuleResources.hpp"

#include "os/Module.hpp"

namespace {
RS::ModuleRef ownResources = RS::kNoModule;
} // namespace

RS::ModuleRef OwnResourceModule() {
    return ownResources;
}

void OpenOwnResources() {
    ownResources = RSInitModuleImageCache(MivoOs::ThisModuleHandle());
}

void CloseOwnResources() {
    RSRemoveModuleImageCache(ownResources);
#if MIVO_HOST_API_VERSION >= 29
    // Only with host API version 29 or later is the host also told that the module closed.
    RS::ResModuleClosed(ownResources);
#endif
    ownResources = RS::kNoModule;
}

GS::UniString OwnResourceString(std::int32_t resId, std::int32_t index) {
    GS::UniString text;
    RSGetIndString_ParamAdapter(&text, resId, index, ownResources);
    return text;
}

AddOn::ModuleId OwnModuleId() {
    AddOn::ModuleId id{0, 0};
    RS::GetModuleIdentifier(ownResources, kModuleIdResId, &id.developerId, &id.localId);
    return id;
}
