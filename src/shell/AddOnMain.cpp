// The module's face towards the host: its two exports, the four entry points and load/unload.

#include <cstring>

#include "AddOn/HostInterface.hpp"
#include "GS/Root.hpp"
#include "bridge/MainThreadDispatch.hpp"
#include "os/Module.hpp"
#include "panel/PanelPalette.hpp"
#include "results/PreviewPalette.hpp"
#include "shell/HostServices.hpp"
#include "shell/Menu.hpp"
#include "shell/ModuleResources.hpp"
#include "shell/PaletteRegistration.hpp"
#include "storage/LanguageFile.hpp"

namespace {

constexpr std::int32_t kApiMajor = MIVO_HOST_API_VERSION;

AddOn::HostErr CheckEnvironment(AddOn::HostEnvironment* env) {
    // Without bound host services, no name or description is read and 0 is answered instead of
    // kAddOnTypeNormal.
    if (!ServicesBound()) return 0;
    RSGetIndString_ParamAdapter(&env->addOnName, kNameStringsResId, 1, OwnResourceModule());
    RSGetIndString_ParamAdapter(&env->addOnDescription, kNameStringsResId, 2, OwnResourceModule());
    return AddOn::kAddOnTypeNormal;
}

AddOn::HostErr RegisterInterface() {
    if (!ServicesBound()) return AddOn::kErrGeneral;
    const AddOn::HostErr err = HostRegisterMenu(kMenuResId);
    if (err != AddOn::kNoError) return err;
    return HostRegisterSupportedCommand(kDispatchCommandCode, kDispatchCommandVersion);
}

AddOn::HostErr Initialize(AddOn::HostToken token) {
    if (!ServicesBound()) return AddOn::kErrGeneral;
    // Cleared only by FreeData, so a token still set when the module unloads means FreeData never
    // ran.
    SetHostToken(token);
    AddOn::HostErr err = HostInstallMenuHandler(kMenuResId, MenuCommandHandler);
    if (err != AddOn::kNoError) return err;
    // Must use the same code and version that RegisterInterface registered as a supported command.
    err = HostInstallCommandHandler(kDispatchCommandCode, kDispatchCommandVersion, DrainDeliveries);
    if (err != AddOn::kNoError) return err;
    err = RegisterPalette(PaletteGuid(), PaletteControlCallback);
    if (err != AddOn::kNoError) return err;
    err = RegisterPalette(PreviewGuid(), PreviewControlCallback);
    if (err != AddOn::kNoError) return err;
    // Marks the saved language in the menu once the menu handler is installed.
    UpdateLanguageCheckMarks(ReadLanguage());
    return AddOn::kNoError;
}

AddOn::HostErr FreeData() {
    if (!ServicesBound()) return AddOn::kErrGeneral;
    SetHostToken(nullptr);
    return AddOn::kNoError;
}

} // namespace

MIVO_EXPORT void GetExportedFuncAddrs(AddOn::HostEntryRecord* record) {
    // Zeroes the record, so every field not set below reads as zero or null.
    BNFillMemory(record, sizeof *record, 0);
    // Major version in the high 16 bits and 1 in the low bits: a major of 26 gives 0x1A0001, and
    // apiVersion below gives 26000.
    record->interfaceVersion = (kApiMajor << 16) | 1;
    record->checkEnvironment = CheckEnvironment;
    record->registerInterface = RegisterInterface;
    record->initialize = Initialize;
    record->freeData = FreeData;
    record->apiVersion = kApiMajor * 1000;
}

MIVO_EXPORT AddOn::HostErr SetImportedFuncAddrs(const AddOn::HostServiceTable* table) {
    // Only binds the table; each entry point checks ServicesBound before calling host services.
    BindHostServices(table);
    return AddOn::kNoError;
}

void OnModuleLoad() {
    OpenOwnResources();
}

void OnModuleUnload() {
    CloseOwnResources();
    if (HostToken() != nullptr) {
        // The host unloads us without having called FreeData.
        DBPrintf("Abnormal add-on termination (\"%s\")", MivoOs::ThisModulePath().c_str());
        DBPrintf("\n");
        SetHostToken(nullptr);
    }
}
