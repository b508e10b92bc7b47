/*
 * Builds the function table handed to an add-on. Each entry is a static ServiceAccess member that
 * finds its HostApp, applies any configured failure, checks its arguments, updates the host's
 * records and records the call with its answer. RegisterMenu and RegisterSupportedCommand work on
 * the host set by SetLoadingHost. The other services resolve the add-on's token through the set of
 * live slots kept by RegisterSlot and UnregisterSlot. Where a service locks a host's mutex, it
 * takes registryMutex first. FillServiceTable leaves any entry named in nullEntries null.
 */
#include "ServiceTable.hpp"

#include <cstring>
#include <mutex>
#include <string>

#include "RS/Resources.hpp"

namespace MivoHost {

namespace {

// Live tokens. Held while a service works on its host so that a host cannot go away under a worker
// thread's post; never held while calling into the add-on.
std::mutex registryMutex;
// A token is a Slot pointer; it is used only while it is in this set.
std::set<HostApp::Slot*> liveSlots;
// While this is null, RegisterMenu and RegisterSupportedCommand answer kErrRefused without
// recording anything.
HostApp* loadingHost = nullptr;

std::string MenuItemText(const AddOn::MenuItemRef& ref) {
    // "menuResId/itemIndex", e.g. "300/2", for call details.
    return std::to_string(ref.menuResId) + "/" + std::to_string(ref.itemIndex);
}

} // namespace

void RegisterSlot(HostApp::Slot* slot) {
    std::lock_guard<std::mutex> lock(registryMutex);
    liveSlots.insert(slot);
}

void UnregisterSlot(HostApp::Slot* slot) {
    std::lock_guard<std::mutex> lock(registryMutex);
    liveSlots.erase(slot);
}

void SetLoadingHost(HostApp* host) {
    std::lock_guard<std::mutex> lock(registryMutex);
    loadingHost = host;
}

// The services, with access to the host's records.
struct ServiceAccess {
    // Finds the host of a token; nullptr for an unknown or retired token. Call with registryMutex held.
    static HostApp* HostOf(AddOn::HostToken token) {
        // The cast alone reads nothing; the slot is dereferenced only after the set shows it is
        // live, so a retired token gives nullptr.
        auto* slot = static_cast<HostApp::Slot*>(token);
        return liveSlots.count(slot) != 0 ? slot->host : nullptr;
    }

    // A configured failure for this entry, recorded as the answer; kNoError when there is none.
    static AddOn::HostErr Failure(HostApp& host, ServiceEntry entry) {
        const auto it = host.failures_.find(entry);
        // The configured answer is both returned and recorded by the caller, so a report shows the
        // failure as if the host had produced it.
        return it == host.failures_.end() ? AddOn::kNoError : it->second;
    }

    static void Record(HostApp& host, std::string service, std::string detail, AddOn::HostErr answer) {
        // Marks whether the add-on called from the main thread, which the report shows as "(from a
        // worker thread)".
        host.calls_.push_back({std::move(service), std::move(detail), answer, host.OnMainThread()});
    }

    static bool MenuItemExists(const HostApp& host, const AddOn::MenuItemRef& ref) {
        for (const MenuRecord& menu : host.menus_)
            if (menu.stringsId == ref.menuResId)
                return ref.itemIndex >= 1 && ref.itemIndex <= menu.ItemCount();
        return false;
    }

    static AddOn::HostErr RegisterMenu(const AddOn::MenuRegistration* menu) {
        std::lock_guard<std::mutex> registry(registryMutex);
        if (loadingHost == nullptr) return AddOn::kErrRefused;
        HostApp& host = *loadingHost;
        std::lock_guard<std::mutex> lock(host.mutex_);
        // A null argument is recorded as a bad-argument call rather than refused silently.
        if (menu == nullptr) {
            Record(host, "registerMenu", "(null)", kErrBadArgument);
            return kErrBadArgument;
        }
        const std::string detail = "strings=" + std::to_string(menu->menuStringsId) +
                                   " prompt=" + std::to_string(menu->promptStringsId) +
                                   " code=" + std::to_string(menu->menuCode) +
                                   " flags=" + std::to_string(menu->flags);
        // With a configured failure the strings are still read, but the menu is not stored.
        AddOn::HostErr answer = Failure(host, ServiceEntry::RegisterMenu);
        MenuRecord record;
        record.stringsId = menu->menuStringsId;
        record.promptId = menu->promptStringsId;
        record.menuCode = menu->menuCode;
        record.flags = menu->flags;
        // The menu's strings come from the module's resources, 1-based, as many as GetStringCount
        // reports.
        const std::int32_t count = RS::GetStringCount(host.resourceRef_, menu->menuStringsId);
        for (std::int32_t i = 1; i <= count; ++i) {
            GS::UniString text;
            RSGetIndString_ParamAdapter(&text, menu->menuStringsId, i, host.resourceRef_);
            record.strings.push_back(std::move(text));
        }
        // A menu needs its title, the add-on's entry and at least one item in the module's resources.
        if (answer == AddOn::kNoError && record.ItemCount() == 0) answer = kErrBadArgument;
        // Each successful call appends, so registering the same strings id twice keeps both
        // records.
        if (answer == AddOn::kNoError) host.menus_.push_back(std::move(record));
        Record(host, "registerMenu", detail, answer);
        return answer;
    }

    // Only a configured failure can refuse this; duplicate code/version pairs are appended again.
    static AddOn::HostErr RegisterSupportedCommand(std::uint32_t code, std::int32_t version) {
        std::lock_guard<std::mutex> registry(registryMutex);
        if (loadingHost == nullptr) return AddOn::kErrRefused;
        HostApp& host = *loadingHost;
        std::lock_guard<std::mutex> lock(host.mutex_);
        const AddOn::HostErr answer = Failure(host, ServiceEntry::RegisterSupportedCommand);
        if (answer == AddOn::kNoError) host.supportedCommands_.push_back({code, version});
        Record(host, "registerSupportedCommand", FourCCText(code) + " v" + std::to_string(version), answer);
        return answer;
    }

    static AddOn::HostErr InstallMenuHandler(AddOn::HostToken token, std::int16_t menuResId,
                                             AddOn::MenuHandlerFn handler) {
        std::lock_guard<std::mutex> registry(registryMutex);
        HostApp* found = HostOf(token);
        if (found == nullptr) return AddOn::kErrRefused;
        HostApp& host = *found;
        std::lock_guard<std::mutex> lock(host.mutex_);
        AddOn::HostErr answer = Failure(host, ServiceEntry::InstallMenuHandler);
        bool registered = false;
        for (const MenuRecord& menu : host.menus_)
            registered = registered || menu.stringsId == menuResId;
        // The handler is refused if it is null or if no menu with this strings id was registered.
        if (answer == AddOn::kNoError && (handler == nullptr || !registered)) answer = kErrBadArgument;
        // Installing again for the same menu replaces the earlier handler.
        if (answer == AddOn::kNoError) host.menuHandlers_[menuResId] = handler;
        Record(host, "installMenuHandler", "menu=" + std::to_string(menuResId), answer);
        return answer;
    }

    static AddOn::HostErr InstallCommandHandler(AddOn::HostToken token, std::uint32_t code,
                                                std::int32_t version, AddOn::CommandHandlerFn handler) {
        std::lock_guard<std::mutex> registry(registryMutex);
        HostApp* found = HostOf(token);
        if (found == nullptr) return AddOn::kErrRefused;
        HostApp& host = *found;
        std::lock_guard<std::mutex> lock(host.mutex_);
        AddOn::HostErr answer = Failure(host, ServiceEntry::InstallCommandHandler);
        bool supported = false;
        for (const CommandKey& key : host.supportedCommands_)
            supported = supported || (key.code == code && key.version == version);
        // Only a command the add-on declared while registering its interface can get a handler.
        if (answer == AddOn::kNoError && (handler == nullptr || !supported)) answer = kErrBadArgument;
        // Keyed by code and version, so reinstalling replaces the earlier handler.
        if (answer == AddOn::kNoError) host.commandHandlers_[{code, version}] = handler;
        Record(host, "installCommandHandler", FourCCText(code) + " v" + std::to_string(version), answer);
        return answer;
    }

    static AddOn::HostErr RegisterModelessPalette(AddOn::HostToken token,
                                                  const AddOn::PaletteRegistration* registration) {
        std::lock_guard<std::mutex> registry(registryMutex);
        HostApp* found = HostOf(token);
        if (found == nullptr) return AddOn::kErrRefused;
        HostApp& host = *found;
        std::lock_guard<std::mutex> lock(host.mutex_);
        if (registration == nullptr) {
            Record(host, "registerModelessPalette", "(null)", kErrBadArgument);
            return kErrBadArgument;
        }
        const std::string detail = "ref=" + std::to_string(registration->referenceId) +
                                   " flags=" + std::to_string(registration->controlFlags);
        AddOn::HostErr answer = Failure(host, ServiceEntry::RegisterModelessPalette);
        bool taken = false;
        for (const PaletteRecord& p : host.palettes_)
            taken = taken || p.referenceId == registration->referenceId;
        if (answer == AddOn::kNoError && (registration->callback == nullptr || taken))
            answer = kErrBadArgument;
        if (answer == AddOn::kNoError) {
            PaletteRecord record;
            record.referenceId = registration->referenceId;
            record.callback = registration->callback;
            record.controlFlags = registration->controlFlags;
            // Copies as many bytes as record.guid holds (16) from the registration's GUID.
            std::memcpy(record.guid.data(), registration->guid, record.guid.size());
            host.palettes_.push_back(record);
        }
        Record(host, "registerModelessPalette", detail, answer);
        return answer;
    }

    // There is no answer to return: an unknown token is ignored, and a live one is recorded with
    // kNoError.
    static void KeepInMemory(AddOn::HostToken token, bool keep) {
        std::lock_guard<std::mutex> registry(registryMutex);
        HostApp* found = HostOf(token);
        if (found == nullptr) return;
        HostApp& host = *found;
        std::lock_guard<std::mutex> lock(host.mutex_);
        host.keepInMemory_ = keep;
        Record(host, "keepInMemory", keep ? "true" : "false", AddOn::kNoError);
    }

    // Runs from Invoke with both locks held. arg1 is the item reference and arg2 the flags word. A
    // get copies the stored flags out. A set records the old and new flags in flagChanges_, then
    // stores the new value.
    static AddOn::HostErr MenuItemFlags(HostApp& host, std::uint32_t code, void* arg1, void* arg2) {
        const auto* ref = static_cast<const AddOn::MenuItemRef*>(arg1);
        auto* flags = static_cast<std::uint32_t*>(arg2);
        if (ref == nullptr || flags == nullptr || !MenuItemExists(host, *ref)) {
            Record(host, "invoke " + FourCCText(code), ref ? MenuItemText(*ref) : "(null)", kErrBadArgument);
            return kErrBadArgument;
        }
        // operator[] creates a zero entry for an item never set, so the first 'GMIF' on an item
        // answers 0.
        std::uint32_t& stored = host.menuFlags_[{ref->menuResId, ref->itemIndex}];
        if (code == AddOn::kGetMenuItemFlags) {
            *flags = stored;
        } else {
            host.flagChanges_.push_back({ref->menuResId, ref->itemIndex, stored, *flags});
            stored = *flags;
        }
        Record(host, "invoke " + FourCCText(code), MenuItemText(*ref) + " flags=" + Hex32(*flags),
               AddOn::kNoError);
        return AddOn::kNoError;
    }

    // A configured failure comes first. Next comes a handler the host installed for this code,
    // which takes precedence over the built-in menu-flag handling. Any other code answers
    // kErrNotSupported.
    static AddOn::HostErr Invoke(AddOn::HostToken token, std::uint32_t code, void* arg1, void* arg2,
                                 void* arg3) {
        InvokeHandler custom;
        HostApp* found = nullptr;
        {
            std::lock_guard<std::mutex> registry(registryMutex);
            found = HostOf(token);
            if (found == nullptr) return AddOn::kErrRefused;
            HostApp& host = *found;
            std::lock_guard<std::mutex> lock(host.mutex_);
            const AddOn::HostErr failure = Failure(host, ServiceEntry::Invoke);
            if (failure != AddOn::kNoError) {
                Record(host, "invoke " + FourCCText(code), "", failure);
                return failure;
            }
            const auto it = host.invokeHandlers_.find(code);
            if (it == host.invokeHandlers_.end()) {
                if (code == AddOn::kGetMenuItemFlags || code == AddOn::kSetMenuItemFlags)
                    return MenuItemFlags(host, code, arg1, arg2);
                Record(host, "invoke " + FourCCText(code), "", AddOn::kErrNotSupported);
                return AddOn::kErrNotSupported;
            }
            // The handler is copied so it stays usable after the locks are dropped.
            custom = it->second;
        }
        // A host's own handler may call back into the add-on; no lock is held.
        const AddOn::HostErr answer = custom(arg1, arg2, arg3);
        // The token is checked again after the handler returns; if the host was retired meanwhile,
        // or the slot now belongs to another host, the call goes unrecorded.
        std::lock_guard<std::mutex> registry(registryMutex);
        if (HostOf(token) == found) {
            std::lock_guard<std::mutex> lock(found->mutex_);
            Record(*found, "invoke " + FourCCText(code), "", answer);
        }
        return answer;
    }

    static AddOn::HostErr SubscribeProjectEvents(AddOn::HostToken token, std::uint32_t eventMask,
                                                 AddOn::ProjectEventFn handler) {
        std::lock_guard<std::mutex> registry(registryMutex);
        HostApp* found = HostOf(token);
        if (found == nullptr) return AddOn::kErrRefused;
        HostApp& host = *found;
        std::lock_guard<std::mutex> lock(host.mutex_);
        const AddOn::HostErr answer = Failure(host, ServiceEntry::SubscribeProjectEvents);
        if (answer == AddOn::kNoError) {
            // One subscription per add-on: a new one replaces the old; mask 0 or no handler ends it.
            host.projectEventMask_ = handler != nullptr ? eventMask : 0;
            host.projectEventHandler_ = eventMask != 0 ? handler : nullptr;
        }
        Record(host, "subscribeProjectEvents", "mask=" + std::to_string(eventMask), answer);
        return answer;
    }

    // Only the token is checked here; any configured failure and any recording are left to
    // PostCommand, which runs with registryMutex held.
    static AddOn::HostErr CallFromEventLoop(AddOn::HostToken token, const AddOn::ModuleId* target,
                                            std::uint32_t code, std::int32_t version, void* params,
                                            bool silentMode, AddOn::CommandCompletionFn completion) {
        std::lock_guard<std::mutex> registry(registryMutex);
        HostApp* found = HostOf(token);
        if (found == nullptr) return AddOn::kErrRefused;
        return found->PostCommand(target, code, version, params, silentMode, completion);
    }
};

void FillServiceTable(AddOn::HostServices* services, const std::set<ServiceEntry>& nullEntries) {
    const auto keep = [&](ServiceEntry e) { return nullEntries.count(e) == 0; };
    *services = AddOn::HostServices{};
    if (keep(ServiceEntry::RegisterMenu)) services->registerMenu = &ServiceAccess::RegisterMenu;
    if (keep(ServiceEntry::RegisterSupportedCommand))
        services->registerSupportedCommand = &ServiceAccess::RegisterSupportedCommand;
    if (keep(ServiceEntry::InstallMenuHandler))
        services->installMenuHandler = &ServiceAccess::InstallMenuHandler;
    if (keep(ServiceEntry::InstallCommandHandler))
        services->installCommandHandler = &ServiceAccess::InstallCommandHandler;
    if (keep(ServiceEntry::RegisterModelessPalette))
        services->registerModelessPalette = &ServiceAccess::RegisterModelessPalette;
    if (keep(ServiceEntry::KeepInMemory)) services->keepInMemory = &ServiceAccess::KeepInMemory;
    if (keep(ServiceEntry::Invoke)) services->invoke = &ServiceAccess::Invoke;
    if (keep(ServiceEntry::SubscribeProjectEvents))
        services->subscribeProjectEvents = &ServiceAccess::SubscribeProjectEvents;
    if (keep(ServiceEntry::CallFromEventLoop))
        services->callFromEventLoop = &ServiceAccess::CallFromEventLoop;
}

} // namespace MivoHost
