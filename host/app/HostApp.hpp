#pragma once
// The host program's core: loads one add-on module through its two exports, hands it a service
// table, calls its entry points, records everything the add-on asks of the host, delivers menu
// commands, palette messages and project events, and runs the main loop on which posted commands run.
//
// Typical use (tests and the mivo-host program):
//
//     MivoHost::HostApp host;                 // the creating thread becomes the main thread
//     if (!host.Load(modulePath)) fail(host.Error());
//     host.ChooseMenuItem(32500, 3);          // the menu handler runs now, on this thread
//     host.RunUntilQuiet(50ms, 5s);           // run posted work until the add-on is quiet
//     host.MenuItemFlags(32500, 3);           // what the add-on set through 'SMIF'
//     host.Unload();                          // FreeData, then close the module
//
// Every operation that calls into the add-on runs only on the main thread and answers
// kErrWrongThread (or false) elsewhere. Record accessors may be used from any thread; they return
// copies taken under a lock.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AddOn/HostInterface.hpp"
#include "GS/UniString.hpp"
#include "MainLoop.hpp"

namespace MivoHost {

// Host-side answers beyond the shared interface's codes.
constexpr AddOn::HostErr kErrNoReceiver =
    static_cast<AddOn::HostErr>(0x8106038Au); // nothing registered for it
constexpr AddOn::HostErr kErrWrongThread =
    static_cast<AddOn::HostErr>(0x8106038Bu); // main-thread call elsewhere
constexpr AddOn::HostErr kErrBadArgument =
    static_cast<AddOn::HostErr>(0x8106038Cu); // null or unknown argument

// The entries of AddOn::HostServices, to name one in options.
enum class ServiceEntry {
    RegisterMenu,
    RegisterSupportedCommand,
    InstallMenuHandler,
    InstallCommandHandler,
    RegisterModelessPalette,
    KeepInMemory,
    Invoke,
    SubscribeProjectEvents,
    CallFromEventLoop,
};
const char* ServiceEntryName(ServiceEntry entry);

struct LoadOptions {
    std::set<ServiceEntry> nullEntries;              // left null in the table the add-on receives
    std::map<ServiceEntry, AddOn::HostErr> failWith; // answer this code instead of doing the work
    std::int32_t hostLanguage = 0;                   // HostEnvironment::hostLanguage
};

// One service call, in the order the add-on made them.
struct ServiceCall {
    std::string service; // "registerMenu", "invoke 'SMIF'", ...
    std::string detail;  // the arguments in readable form
    AddOn::HostErr answer = AddOn::kNoError;
    bool onMainThread = true;
};

struct MenuRecord {
    std::int16_t stringsId = 0;
    std::int16_t promptId = 0;
    std::int32_t menuCode = 0;
    std::int32_t flags = 0;
    // String list `stringsId` of the module: [0] the menu's title, [1] the add-on's entry, then the items.
    std::vector<GS::UniString> strings;

    std::int32_t ItemCount() const { return strings.size() > 2 ? std::int32_t(strings.size() - 2) : 0; }
    // Text of item `index` (counted from 1), availability codes included; empty when there is none.
    GS::UniString ItemText(std::int32_t index) const;
};

struct CommandKey {
    std::uint32_t code = 0;
    std::int32_t version = 0;
    bool operator<(const CommandKey& o) const { return code != o.code ? code < o.code : version < o.version; }
};

struct PaletteRecord {
    std::int32_t referenceId = 0;
    AddOn::PaletteCallbackFn callback = nullptr;
    std::int32_t controlFlags = 0;
    std::array<std::uint8_t, 16> guid{};
};

struct PostRecord {
    std::uint64_t sequence = 0; // order of arrival, from 1
    std::thread::id thread;
    bool fromMainThread = false;
    AddOn::ModuleId target{};
    std::uint32_t commandCode = 0;
    std::int32_t version = 0;
    void* params = nullptr;
    bool silentMode = false;
    AddOn::CommandCompletionFn completion = nullptr;
    AddOn::HostErr answer = AddOn::kNoError; // what the post returned
    bool ran = false;                        // the handler has run on the main loop
    AddOn::HostErr result = AddOn::kNoError; // what the handler returned
    std::thread::id ranOn;
};

struct MenuFlagChange {
    std::int16_t menuResId = 0;
    std::int32_t itemIndex = 0;
    std::uint32_t before = 0;
    std::uint32_t after = 0;
};

// A handler for a four-letter code of the invoke service; hosts with palettes, views and folders add
// their own ('GWIN', 'GSPF', 'SAVE').
using InvokeHandler = std::function<AddOn::HostErr(void* arg1, void* arg2, void* arg3)>;

class HostApp {
public:
    HostApp();
    ~HostApp(); // Shutdown()
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;

    // ---- loading, step by step (each step records its result; Error() tells why one failed) ----

    // dlopen (RTLD_NOW | RTLD_LOCAL), look up both exports, call GetExportedFuncAddrs, check the version.
    bool Open(const std::string& modulePath, const LoadOptions& options = {});
    // Builds the service table for the module's version and calls SetImportedFuncAddrs.
    AddOn::HostErr BindServices();
    AddOn::HostErr CheckEnvironment(); // the add-on type value (2) on success
    AddOn::HostErr RegisterInterface();
    AddOn::HostErr Initialize();
    AddOn::HostErr FreeData();
    // All of the above up to Initialize; false at the first refusal (the module stays open).
    bool Load(const std::string& modulePath, const LoadOptions& options = {});
    // FreeData (when Initialize ran and FreeData has not), then dlclose unless the module asked to be
    // kept in memory.
    void Unload();
    // dlclose now, whatever was called before (FreeData is not called).
    void Close();
    // Unload; a module kept in memory stays loaded until the process ends (its threads may still run).
    void Shutdown();

    const std::string& Error() const { return error_; }
    bool IsOpen() const { return module_ != nullptr; }
    const std::string& ModulePath() const { return modulePath_; }
    void* ModuleHandle() const { return module_; }

    // ---- what loading found ----
    int ApiVersion() const { return apiVersion_; } // 26..29; 0 before Open
    const std::array<std::uint8_t, sizeof(AddOn::HostEntryRecord)>& EntryRecordBytes() const {
        return entryBytes_;
    }
    const AddOn::HostEntryRecord& EntryRecord() const { return entry_; }
    const std::vector<std::uint8_t>& ServiceTableBytes() const { return tableBytes_; }
    AddOn::HostToken Token() const;
    bool HasModuleId() const { return hasModuleId_; }
    AddOn::ModuleId ModuleIdentifier() const { return moduleId_; } // from the module's MDID 32500
    const GS::UniString& AddOnName() const { return addOnName_; }
    const GS::UniString& AddOnDescription() const { return addOnDescription_; }
    AddOn::HostErr CheckEnvironmentResult() const { return checkResult_; }
    AddOn::HostErr RegisterInterfaceResult() const { return registerResult_; }
    AddOn::HostErr InitializeResult() const { return initializeResult_; }
    AddOn::HostErr FreeDataResult() const { return freeDataResult_; }
    bool FreeDataCalled() const { return freeDataCalled_; }
    // Host debug output (DBPrintf) the module wrote while it was being closed, and before that.
    const std::string& UnloadDebugOutput() const { return unloadDebugOutput_; }
    const std::string& DebugOutputBeforeClose() const { return debugOutput_; }

    // ---- what the add-on asked (copies, any thread) ----
    std::vector<ServiceCall> ServiceCalls() const;
    std::vector<MenuRecord> Menus() const;
    std::vector<CommandKey> SupportedCommands() const;
    bool HasMenuHandler(std::int16_t menuResId) const;
    std::vector<CommandKey> CommandHandlers() const;
    std::vector<PaletteRecord> Palettes() const;
    bool KeepInMemory() const;
    std::uint32_t ProjectEventMask() const; // 0: not subscribed
    std::vector<PostRecord> Posts() const;
    std::vector<MenuFlagChange> MenuFlagChanges() const;
    // The flags of a menu item as the add-on last set them (0 when never set).
    std::uint32_t MenuItemFlags(std::int16_t menuResId, std::int32_t itemIndex) const;
    bool IsMenuItemChecked(std::int16_t menuResId, std::int32_t itemIndex) const;

    // ---- steering the services ----
    void SetServiceFailure(ServiceEntry entry, AddOn::HostErr code); // kNoError: work normally again
    void SetInvokeHandler(std::uint32_t code, InvokeHandler handler);
    // Refuse call-from-event-loop posts (answer kErrRefused): all of them, or only the next `count`.
    void RefusePosts(bool refuse);
    void RefuseNextPosts(int count);

    // ---- delivering to the add-on (main thread only) ----
    AddOn::HostErr ChooseMenuItem(std::int16_t menuResId, std::int32_t itemIndex);
    // Hands the handler installed for `handlerMenuId` the parameters as given (tests of the add-on's
    // own checks, e.g. an item reference naming another menu).
    AddOn::HostErr DeliverMenuParams(std::int16_t handlerMenuId, const AddOn::MenuParams& params);
    AddOn::HostErr SendPaletteMessage(std::int32_t referenceId, std::int32_t message, void* param);
    AddOn::HostErr SendProjectEvent(std::uint32_t event, std::int32_t param = 0);

    // ---- the main loop ----
    bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }
    MainLoop& Loop() { return loop_; }
    std::size_t RunPending() { return loop_.RunPending(); }
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
        return loop_.RunUntil(done, deadline);
    }
    bool RunUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
        return loop_.RunUntilQuiet(quiet, deadline);
    }
    // Runs the loop until Stop() (from any thread, or from a task).
    void Run() { loop_.Run(); }
    void Stop() { loop_.Stop(); }
    // Host-side work for the main loop (timers, scripted users, ...); any thread.
    void PostTask(MainLoop::Task task) { loop_.Post(std::move(task)); }

    // Used by the service functions (HostServices.cpp); not for callers.
    struct Slot;
    AddOn::HostErr PostCommand(const AddOn::ModuleId* target, std::uint32_t code, std::int32_t version,
                               void* params, bool silentMode, AddOn::CommandCompletionFn completion);

private:
    friend struct ServiceAccess;
    bool Fail(std::string message);
    void ReadModuleResources();
    void RecordCall(std::string service, std::string detail, AddOn::HostErr answer);
    void RunPostedCommand(std::uint64_t sequence, AddOn::CommandHandlerFn handler, void* params, bool silent,
                          AddOn::CommandCompletionFn completion);

    const std::thread::id mainThread_;
    MainLoop loop_;
    std::unique_ptr<Slot> slot_;

    std::string error_;
    std::string modulePath_;
    void* module_ = nullptr;
    LoadOptions options_;
    int resourceRef_ = -1;
    int apiVersion_ = 0;
    AddOn::HostEntryRecord entry_{};
    std::array<std::uint8_t, sizeof(AddOn::HostEntryRecord)> entryBytes_{};
    AddOn::SetImportedFuncAddrsFn setImported_ = nullptr;
    std::vector<std::uint8_t> tableBytes_;
    std::vector<std::uint64_t> table_; // 8-byte aligned storage of the service table
    bool hasModuleId_ = false;
    AddOn::ModuleId moduleId_{};
    GS::UniString addOnName_, addOnDescription_;
    AddOn::HostErr checkResult_ = 0, registerResult_ = 0, initializeResult_ = 0, freeDataResult_ = 0;
    bool initializeCalled_ = false, freeDataCalled_ = false;
    std::string debugOutput_, unloadDebugOutput_;

    // Records; guarded by mutex_ (services may be called from any thread).
    mutable std::mutex mutex_;
    std::vector<ServiceCall> calls_;
    std::vector<MenuRecord> menus_;
    std::vector<CommandKey> supportedCommands_;
    std::map<std::int16_t, AddOn::MenuHandlerFn> menuHandlers_;
    std::map<CommandKey, AddOn::CommandHandlerFn> commandHandlers_;
    std::vector<PaletteRecord> palettes_;
    bool keepInMemory_ = false;
    std::uint32_t projectEventMask_ = 0;
    AddOn::ProjectEventFn projectEventHandler_ = nullptr;
    std::vector<PostRecord> posts_;
    std::map<std::pair<std::int16_t, std::int32_t>, std::uint32_t> menuFlags_;
    std::vector<MenuFlagChange> flagChanges_;
    std::map<ServiceEntry, AddOn::HostErr> failures_;
    std::map<std::uint32_t, InvokeHandler> invokeHandlers_;
    bool refuseAllPosts_ = false;
    int refuseNextPosts_ = 0;
};

// "0x001D0001"-style hexadecimal, and 'GMIF'-style four-letter codes, for readable output.
std::string Hex32(std::uint32_t value);
std::string FourCCText(std::uint32_t code);

} // namespace MivoHost
