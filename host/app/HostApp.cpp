/*
 * Loads one add-on module through its two exports and calls its entry points in a fixed order:
 * Open, then BindServices, CheckEnvironment, RegisterInterface and Initialize, which Load chains
 * and stops at the first refusal. Unload or Close undoes this, and Close also drops every handler
 * the add-on installed. Service calls can come from any thread, so the handler maps, records and
 * failure settings are touched only under mutex_. Loading and delivery run only on the thread that
 * built the host. The accessors hand out copies taken under that same lock.
 */
#include "HostApp.hpp"

#include <cstdio>
#include <cstring>

#include "GS/Root.hpp"
#include "ModuleLoader.hpp"
#include "RS/Resources.hpp"
#include "ServiceTable.hpp"

namespace MivoHost {

namespace {

// The resource id from which ReadModuleResources reads the module identifier.
constexpr std::int32_t kModuleIdResource = 32500;

// Clears the loading host when a loading step returns, however it returns.
struct LoadingScope {
    explicit LoadingScope(HostApp* host) { SetLoadingHost(host); }
    ~LoadingScope() { SetLoadingHost(nullptr); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;
};

} // namespace

const char* ServiceEntryName(ServiceEntry entry) {
    switch (entry) {
    case ServiceEntry::RegisterMenu:
        return "registerMenu";
    case ServiceEntry::RegisterSupportedCommand:
        return "registerSupportedCommand";
    case ServiceEntry::InstallMenuHandler:
        return "installMenuHandler";
    case ServiceEntry::InstallCommandHandler:
        return "installCommandHandler";
    case ServiceEntry::RegisterModelessPalette:
        return "registerModelessPalette";
    case ServiceEntry::KeepInMemory:
        return "keepInMemory";
    case ServiceEntry::Invoke:
        return "invoke";
    case ServiceEntry::SubscribeProjectEvents:
        return "subscribeProjectEvents";
    case ServiceEntry::CallFromEventLoop:
        return "callFromEventLoop";
    }
    return "?";
}

// Always eight uppercase digits, for example 0x1D0001 gives "0x001D0001". Ten characters plus the
// terminator fit in the 16-byte buffer.
std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Reads the most significant byte first. Any byte outside printable ASCII 0x20 to 0x7E shows as
// '?', so a code whose top byte is 0 starts with '?'.
std::string FourCCText(std::uint32_t code) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text + "'";
}

GS::UniString MenuRecord::ItemText(std::int32_t index) const {
    // Items are counted from 1 and sit two places after the title and the add-on's entry. With
    // five strings, ItemCount is 3, index 1 reads strings[2], index 3 reads strings[4], and index
    // 0 or 4 gives an empty string.
    if (index < 1 || index > ItemCount()) return {};
    return strings[std::size_t(index) + 1];
}

// The constructing thread becomes the main thread for good. The slot holds a pointer back to this
// host, and Token hands it to the add-on.
HostApp::HostApp() : mainThread_(std::this_thread::get_id()), slot_(new Slot{this}) {}

HostApp::~HostApp() {
    Shutdown();
    // The slot is unregistered after Shutdown in every case, even when the module stays loaded
    // because it asked to be kept in memory.
    UnregisterSlot(slot_.get());
}

AddOn::HostToken HostApp::Token() const {
    return slot_.get();
}

// Always returns false, so a step can store its reason and fail in one `return Fail(...)`.
bool HostApp::Fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool HostApp::Open(const std::string& modulePath, const LoadOptions& options) {
    if (!OnMainThread()) return Fail("Open: not on the main thread");
    if (module_ != nullptr) return Fail("Open: a module is already open (" + modulePath_ + ")");
    error_.clear();
    modulePath_ = modulePath;
    options_ = options;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The failure settings are copied under the lock, because services reading failures_ may
        // run on other threads.
        failures_ = options.failWith;
    }

    std::string why;
    void* handle = OpenModule(modulePath, why);
    if (handle == nullptr) return Fail("cannot load " + modulePath + ": " + why);
    auto* getExported =
        reinterpret_cast<AddOn::GetExportedFuncAddrsFn>(FindExport(handle, AddOn::kGetExportedFuncAddrsName));
    auto* setImported =
        reinterpret_cast<AddOn::SetImportedFuncAddrsFn>(FindExport(handle, AddOn::kSetImportedFuncAddrsName));
    if (getExported == nullptr || setImported == nullptr) {
        // The handle is closed on each early failure. module_ stays null, so Open can be tried
        // again.
        CloseModule(handle);
        return Fail(
            modulePath + " is not an add-on: it lacks " +
            (getExported == nullptr ? AddOn::kGetExportedFuncAddrsName : AddOn::kSetImportedFuncAddrsName));
    }

    // The module fills the record; fill it with a pattern first so that bytes it leaves alone show.
    alignas(8) std::uint8_t record[sizeof(AddOn::HostEntryRecord)];
    // Bytes the module does not write keep the 0xA5 pattern, and entryBytes_ keeps the raw record
    // for inspection.
    std::memset(record, 0xA5, sizeof record);
    getExported(reinterpret_cast<AddOn::HostEntryRecord*>(record));
    std::memcpy(entryBytes_.data(), record, sizeof record);
    std::memcpy(&entry_, record, sizeof record);

    std::int32_t interfaceVersion = 0, apiVersion = 0;
    std::memcpy(&interfaceVersion, record + 0, sizeof interfaceVersion);
    std::memcpy(&apiVersion, record + 40, sizeof apiVersion);
    const int major = int(std::uint32_t(interfaceVersion) >> 16);
    // The low 16 bits must be 1, the high 16 bits give the major number, and the 32-bit value at
    // byte offset 40 must equal major times 1000. For example, interface 0x001D0001 gives major
    // 29, which needs API 29000.
    if ((interfaceVersion & 0xFFFF) != 1 || major < 26 || major > 29 || apiVersion != major * 1000) {
        CloseModule(handle);
        return Fail(modulePath + " asks for an unknown host API version (entry record: interface " +
                    Hex32(std::uint32_t(interfaceVersion)) + ", API " + std::to_string(apiVersion) +
                    "); this host knows 26 to 29");
    }

    // The host state is set only after every check passes, so a refused module leaves no trace but
    // error_.
    module_ = handle;
    setImported_ = setImported;
    apiVersion_ = major;
    RegisterSlot(slot_.get());
    ReadModuleResources();
    return true;
}

void HostApp::ReadModuleResources() {
    resourceRef_ = RSInitModuleImageCache(module_);
    std::uint32_t developerId = 0, localId = 0;
    // Short-circuits when there is no resource cache; then the identifier stays 0/0 and
    // hasModuleId_ is false.
    hasModuleId_ = resourceRef_ != RS::kNoModule &&
                   RS::GetModuleIdentifier(resourceRef_, kModuleIdResource, &developerId, &localId);
    moduleId_ = {developerId, localId};
}

AddOn::HostErr HostApp::BindServices() {
    if (!OnMainThread()) return kErrWrongThread;
    if (module_ == nullptr) return kErrBadArgument;
    const std::size_t size = AddOn::ServiceTableSize(apiVersion_);
    // The table is rounded up to whole 8-byte words for alignment, so a size of 20 bytes takes 3
    // words. tableBytes_ keeps exactly `size` bytes.
    table_.assign((size + 7) / 8, 0);
    FillServiceTable(reinterpret_cast<AddOn::HostServices*>(table_.data()), options_.nullEntries);
    tableBytes_.assign(reinterpret_cast<const std::uint8_t*>(table_.data()),
                       reinterpret_cast<const std::uint8_t*>(table_.data()) + size);
    LoadingScope loading(this);
    return setImported_(reinterpret_cast<const AddOn::HostServiceTable*>(table_.data()));
}

AddOn::HostErr HostApp::CheckEnvironment() {
    if (!OnMainThread()) return kErrWrongThread;
    if (module_ == nullptr || entry_.checkEnvironment == nullptr) return kErrBadArgument;
    AddOn::HostEnvironment env;
    env.hostApiVersion = apiVersion_;
    env.hostLanguage = options_.hostLanguage;
    LoadingScope loading(this);
    checkResult_ = entry_.checkEnvironment(&env);
    // The name and description are copied whatever the result, so a refusing add-on's strings are
    // kept too.
    addOnName_ = env.addOnName;
    addOnDescription_ = env.addOnDescription;
    return checkResult_;
}

AddOn::HostErr HostApp::RegisterInterface() {
    if (!OnMainThread()) return kErrWrongThread;
    if (module_ == nullptr || entry_.registerInterface == nullptr) return kErrBadArgument;
    LoadingScope loading(this);
    registerResult_ = entry_.registerInterface();
    return registerResult_;
}

AddOn::HostErr HostApp::Initialize() {
    if (!OnMainThread()) return kErrWrongThread;
    if (module_ == nullptr || entry_.initialize == nullptr) return kErrBadArgument;
    LoadingScope loading(this);
    // Set before the call, so Unload calls FreeData even when Initialize failed.
    initializeCalled_ = true;
    initializeResult_ = entry_.initialize(Token());
    return initializeResult_;
}

AddOn::HostErr HostApp::FreeData() {
    if (!OnMainThread()) return kErrWrongThread;
    if (module_ == nullptr || entry_.freeData == nullptr) return kErrBadArgument;
    freeDataCalled_ = true;
    freeDataResult_ = entry_.freeData();
    return freeDataResult_;
}

bool HostApp::Load(const std::string& modulePath, const LoadOptions& options) {
    if (!Open(modulePath, options)) return false;
    const AddOn::HostErr bound = BindServices();
    if (bound != AddOn::kNoError) return Fail("SetImportedFuncAddrs answered " + Hex32(std::uint32_t(bound)));
    const AddOn::HostErr type = CheckEnvironment();
    // Any result of zero or below is a refusal; a positive add-on type value goes on.
    if (type <= 0) return Fail("CheckEnvironment refused the host: " + Hex32(std::uint32_t(type)));
    const AddOn::HostErr registered = RegisterInterface();
    if (registered != AddOn::kNoError)
        return Fail("RegisterInterface answered " + Hex32(std::uint32_t(registered)));
    const AddOn::HostErr initialized = Initialize();
    if (initialized != AddOn::kNoError)
        return Fail("Initialize answered " + Hex32(std::uint32_t(initialized)));
    // On a failed step after Open the module stays open, so the caller still has to Unload or
    // Close.
    return true;
}

void HostApp::Unload() {
    if (!OnMainThread() || module_ == nullptr) return;
    // FreeData runs at most once per load, and only if Initialize was attempted.
    if (initializeCalled_ && !freeDataCalled_) FreeData();
    if (!KeepInMemory()) Close();
}

void HostApp::Close() {
    if (!OnMainThread() || module_ == nullptr) return;
    // Queued commands point into the module's code; they cannot run after it is gone.
    loop_.Discard();
    UnregisterSlot(slot_.get());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Dropping the handlers makes later deliveries answer kErrNoReceiver instead of calling
        // into the closed module.
        menuHandlers_.clear();
        commandHandlers_.clear();
        palettes_.clear();
        projectEventHandler_ = nullptr;
        projectEventMask_ = 0;
    }
    if (resourceRef_ != RS::kNoModule) RSRemoveModuleImageCache(resourceRef_);
    resourceRef_ = RS::kNoModule;
    // Host debug output is kept per host: what came before the close, and what the module wrote
    // while it was being unloaded.
    debugOutput_ += GS::TakeDebugOutput();
    CloseModule(module_);
    unloadDebugOutput_ = GS::TakeDebugOutput();
    module_ = nullptr;
    setImported_ = nullptr;
}

void HostApp::Shutdown() {
    if (!OnMainThread()) return;
    Unload();
    // A module that asked to be kept in memory stays loaded until the process ends, as with the real
    // host: threads it detached (sign-in, requests) may still be running its code.
}

// ---- records ------------------------------------------------------------------------------------

std::vector<ServiceCall> HostApp::ServiceCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<MenuRecord> HostApp::Menus() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return menus_;
}

std::vector<CommandKey> HostApp::SupportedCommands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return supportedCommands_;
}

bool HostApp::HasMenuHandler(std::int16_t menuResId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return menuHandlers_.count(menuResId) != 0;
}

std::vector<CommandKey> HostApp::CommandHandlers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CommandKey> keys;
    // The keys come out in CommandKey order, by code and then by version.
    for (const auto& entry : commandHandlers_)
        keys.push_back(entry.first);
    return keys;
}

std::vector<PaletteRecord> HostApp::Palettes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return palettes_;
}

bool HostApp::KeepInMemory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keepInMemory_;
}

std::uint32_t HostApp::ProjectEventMask() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return projectEventMask_;
}

std::vector<PostRecord> HostApp::Posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

std::vector<MenuFlagChange> HostApp::MenuFlagChanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flagChanges_;
}

std::uint32_t HostApp::MenuItemFlags(std::int16_t menuResId, std::int32_t itemIndex) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = menuFlags_.find({menuResId, itemIndex});
    // A menu item whose flags were never set reads as 0.
    return it == menuFlags_.end() ? 0 : it->second;
}

bool HostApp::IsMenuItemChecked(std::int16_t menuResId, std::int32_t itemIndex) const {
    return (MenuItemFlags(menuResId, itemIndex) & AddOn::kMenuItemChecked) != 0;
}

// ---- steering -------------------------------------------------------------------------------------

void HostApp::SetServiceFailure(ServiceEntry entry, AddOn::HostErr code) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Passing kNoError removes the entry, so the service works normally again.
    if (code == AddOn::kNoError)
        failures_.erase(entry);
    else
        failures_[entry] = code;
}

void HostApp::SetInvokeHandler(std::uint32_t code, InvokeHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty function removes the handler for that code.
    if (handler)
        invokeHandlers_[code] = std::move(handler);
    else
        invokeHandlers_.erase(code);
}

void HostApp::RefusePosts(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseAllPosts_ = refuse;
}

void HostApp::RefuseNextPosts(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative count is stored as 0, which turns off the countdown.
    refuseNextPosts_ = count > 0 ? count : 0;
}

} // namespace MivoHost
