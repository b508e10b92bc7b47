// A small add-on the scenario runner is tested with. It uses the host the way a real add-on does:
// a menu, a palette with a browser control and a script object, work on threads that comes back
// through call-from-event-loop, palette messages, project events and a debug log.
//
// Its script object `sketchup` has:
//   echo(arg)       -> receiveEcho(description of arg as the add-on received it)
//   work(n)         -> n threads each post one command; receiveWork(i) once per thread, in post order
//   navigate(url)   -> LoadURL(url)
//   capture()       -> asks the host for the front window, its folder 7 and a saved view;
//                      receiveCapture("<window type> <png|jpeg|error N> <file size>")
// Its browser refuses every address that begins with "https://blocked." (logged "nav blocked: ...").

#include <dlfcn.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AddOn/HostInterface.hpp"
#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"
#include "GS/Guid.hpp"
#include "IO/Location.hpp"
#include "JS/Values.hpp"
#include "RS/Resources.hpp"

namespace {

// Command code for posting work results back to the main thread. It is registered in
// RegisterInterface and handled by DrainWork from Initialize, both at version 1.
constexpr std::uint32_t kWorkCommand = AddOn::FourCC('F', 'X', 'W', 'K');
// Menu resource id. MenuHandler reacts only to item 1 of this menu.
constexpr std::int16_t kMenuId = 32500;
// The same GUID text is given to the DG::Palette constructor and to registerModelessPalette, so
// both refer to one palette.
const char kGuidText[] = "{0F1E2D3C-4B5A-4697-8877-665544332211}";

// Filled by SetImportedFuncAddrs. Every host call below goes through this copy.
AddOn::HostServiceTable services;
bool bound = false;
// Set in Initialize and cleared in FreeData; all service calls pass it.
AddOn::HostToken token = nullptr;

// Writes only when LOCALAPPDATA is set and non-empty. Each line is appended as "[<Unix seconds>]
// text". The file is reopened and closed per line, and the mutex serialises writers, since the
// work threads log too.
void Log(const std::string& text) {
    const char* base = std::getenv("LOCALAPPDATA");
    if (base == nullptr || *base == '\0') return;
    const std::string folder = std::string(base) + "/Mivo";
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/ArchiCAD").c_str(), 0700);
    // The mkdir calls above run unlocked; their result is ignored, so an existing folder is fine.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (std::FILE* f = std::fopen((folder + "/ArchiCAD/debug.log").c_str(), "ab")) {
        std::fprintf(f, "[%" PRId64 "] %s\n", static_cast<std::int64_t>(std::time(nullptr)), text.c_str());
        std::fclose(f);
    }
}

// Finds the shared object containing this function, then reopens it with RTLD_NOLOAD to get its
// handle without loading it again. The function-local static makes this happen once; kNoModule is
// returned when dladdr cannot find the object.
RS::ModuleRef OwnResources() {
    static RS::ModuleRef module = [] {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&OwnResources), &info) == 0) return RS::kNoModule;
        return RSInitModuleImageCache(dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD));
    }();
    return module;
}

std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// Builds a recursive text description of a script value. For example, [1,"a",null] becomes
// array[number:1,string:a,null], and 1e20 prints as number:1e+20 through %g. Object members appear
// in the order the item table yields them.
std::string Describe(const GS::Ref<JS::Base>& value) {
    if (value == nullptr) return "none";
    if (auto v = GS::DynamicCast<JS::Value>(value)) {
        switch (v->GetType()) {
        case JS::Value::Type::Undefined:
            return "undefined";
        case JS::Value::Type::Null:
            return "null";
        case JS::Value::Type::Bool:
            return v->GetBool() ? "bool:true" : "bool:false";
        case JS::Value::Type::Number: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "number:%g", v->GetNumber());
            return buffer;
        }
        case JS::Value::Type::String:
            return "string:" + v->GetString().Utf8();
        }
    }
    if (auto a = GS::DynamicCast<JS::Array>(value)) {
        std::string out = "array[";
        for (std::size_t i = 0; i < a->GetItemCount(); ++i)
            out += (i ? "," : "") + Describe(a->GetItem(i));
        return out + "]";
    }
    if (auto o = GS::DynamicCast<JS::Object>(value)) {
        std::string out = "object{";
        bool first = true;
        for (const auto& item : o->GetItemTable()) {
            out += (first ? "" : ",") + item.first.Utf8() + "=" + Describe(item.second);
            first = false;
        }
        return out + "}";
    }
    return "?";
}

// The front view saved by the host, described as "<window type> <kind> <bytes>".
std::string CaptureFrontView() {
    // The query's answer is ignored, so a failed query leaves typeId at 0 from the
    // zero-initialisation, which selects the PNG path.
    AddOn::WindowInfo window{};
    services.services.invoke(token, AddOn::kGetCurrentWindow, &window, nullptr, nullptr);
    // Types 4 and 15 are saved as JPEG with the second flag cleared; every other type is saved as
    // PNG with it set to 1.
    const bool is3D = window.typeId == 4 || window.typeId == 15;
    std::int32_t folderId = 7;
    IO::Location folder;
    // This answer is ignored too; on failure folder stays default-constructed, and the save below
    // decides the outcome.
    services.services.invoke(token, AddOn::kGetSpecialFolder, &folderId, &folder, nullptr);
    IO::Location file(folder, IO::Name(is3D ? "fixture_capture.jpg" : "fixture_capture.png"));
    AddOn::SaveFileParams save{};
    save.fileTypeCode = is3D ? AddOn::kFileTypeJpeg : AddOn::kFileTypePng;
    save.destination = &file;
    AddOn::SavePictureParams picture{};
    picture.colourDepth = AddOn::kColourDepthTrueColour;
    picture.flags[1] = is3D ? 0 : 1;
    const AddOn::HostErr err = services.services.invoke(token, AddOn::kSaveView, &save, &picture, nullptr);
    std::string result = std::to_string(window.typeId) + " ";
    // On a refused save, the result carries the error code and no file is read.
    if (err != 0) return result + "error " + std::to_string(err);
    GS::UniString path;
    file.ToPath(&path);
    std::string bytes;
    // Reads the whole file in 4 KB chunks. If it cannot be opened, bytes stays empty and the
    // result ends "unknown 0".
    if (std::FILE* f = std::fopen(path.Utf8().c_str(), "rb")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    // The file is deleted after reading, so no capture stays in the folder.
    std::remove(path.Utf8().c_str());
    // Checks the standard PNG and JPEG file signatures. compare returns nonzero for files shorter
    // than the signature, so those count as neither.
    const bool png = bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    const bool jpeg = bytes.compare(0, 3, "\xFF\xD8\xFF") == 0;
    return result + (png ? "png " : jpeg ? "jpeg " : "unknown ") + std::to_string(bytes.size());
}

// Returning false from OnBeforeNavigate cancels the navigation.
class FixtureBrowser : public DG::Browser {
public:
    using DG::Browser::Browser;
    bool OnBeforeNavigate(const GS::UniString& url) override {
        if (url.BeginsWith(GS::UniString("https://blocked."))) {
            Log("nav blocked: " + url.Utf8());
            return false;
        }
        return true;
    }
};

// Forward-declared so the global pointer exists before the class. OpenPalette creates the palette;
// ProjectEvent and FreeData destroy it.
class FixturePalette;
std::unique_ptr<FixturePalette> palette;

// Work results waiting for the main thread.
std::mutex workMutex;
// Pushed by work threads and drained on the main thread by DrainWork, always under workMutex.
std::deque<int> finishedWork;

class FixturePalette : public DG::Palette, public DG::PanelObserver {
public:
    // The palette uses dialog resource 32500 from this module, and the browser is its control 1.
    // Attach registers the palette as its own observer so OnCloseRequest and OnResize reach it.
    FixturePalette()
        : DG::Palette(OwnResources(), 32500, OwnResources(), GS::Guid(kGuidText)), browser(*this, 1) {
        Attach(*this);
        BeginEventProcessing();
        GS::Ref<JS::Object> object(new JS::Object("sketchup"));
        // Describes the argument as it arrived and passes that description to receiveEcho only if
        // the page defines it.
        object->AddItem(GS::Ref<JS::Function>(new JS::Function("echo", [this](GS::Ref<JS::Base> arg) {
            browser.ExecuteJS(GS::UniString("if(typeof receiveEcho==='function')receiveEcho(" +
                                            Literal(Describe(arg)) + ")"));
            return GS::Ref<JS::Base>();
        })));
        // n comes from the argument's number, truncated to int, or 0 when the argument is not a
        // plain value. The threads are detached and outlive this call.
        object->AddItem(GS::Ref<JS::Function>(new JS::Function("work", [](GS::Ref<JS::Base> arg) {
            auto count = GS::DynamicCast<JS::Value>(arg);
            const int n = count != nullptr ? static_cast<int>(count->GetNumber()) : 0;
            for (int i = 0; i < n; ++i) {
                std::thread([i] {
                    // Holding the lock across the push and the post keeps queue order equal to
                    // post order. A drain may deliver several results at once, so later commands
                    // can find the queue empty; each index is still sent exactly once.
                    std::lock_guard<std::mutex> lock(workMutex); // queue and post in one order
                    finishedWork.push_back(i);
                    // Identifies the module the posted command is addressed to.
                    const AddOn::ModuleId self{1179210839, 1381322324};
                    const AddOn::HostErr err = services.services.callFromEventLoop(token, &self, kWorkCommand,
                                                                                   1, nullptr, true, nullptr);
                    if (err != 0)
                        Log("work: post refused " + std::to_string(err));
                    else
                        Log("work: " + std::to_string(i) + " posted");
                }).detach();
            }
            return GS::Ref<JS::Base>();
        })));
        object->AddItem(GS::Ref<JS::Function>(new JS::Function("capture", [this](GS::Ref<JS::Base>) {
            // Runs the save synchronously inside the script call. Unlike echo, receiveCapture is
            // called without checking that the page defines it.
            browser.ExecuteJS(GS::UniString("receiveCapture(" + Literal(CaptureFrontView()) + ")"));
            return GS::Ref<JS::Base>();
        })));
        object->AddItem(GS::Ref<JS::Function>(new JS::Function("navigate", [this](GS::Ref<JS::Base> arg) {
            auto url = GS::DynamicCast<JS::Value>(arg);
            if (url != nullptr) browser.LoadURL(url->GetString());
            return GS::Ref<JS::Base>();
        })));
        browser.RegisterAsynchJSObject(object);
        // Loads the page named by FIXTURE_PAGE, or about:blank when it is unset.
        browser.LoadURL(GS::UniString(std::getenv("FIXTURE_PAGE") != nullptr ? std::getenv("FIXTURE_PAGE")
                                                                             : "about:blank"));
    }
    // Pairs with BeginEventProcessing in the constructor.
    ~FixturePalette() override { EndEventProcessing(); }

    // Closing only hides the palette; the object and its page stay alive for the next Show.
    void OnCloseRequest(const DG::PanelCloseRequestEvent&, bool* accepted) override {
        Hide();
        *accepted = true;
    }
    // Grows the browser by the same deltas as the palette, between the begin/end calls that batch
    // item moves.
    void OnResize(const DG::PanelResizeEvent& ev) override {
        BeginMoveResizeItems();
        browser.Resize(ev.GetHorizontalChange(), ev.GetVerticalChange());
        EndMoveResizeItems();
    }

    FixtureBrowser browser;
};

// Creates the palette once, and asks the host to keep the module loaded while it exists. Later
// calls only show it again.
void OpenPalette() {
    if (palette == nullptr) {
        palette = std::make_unique<FixturePalette>();
        services.services.keepInMemory(token, true);
        Log("palette created");
    }
    palette->Show(DG::kShowAtRememberedPlace);
}

// Always answers 0, including for items and menus it ignores.
AddOn::HostErr MenuHandler(const AddOn::MenuParams* params) {
    if (params->menuItemRef.menuResId == kMenuId && params->menuItemRef.itemIndex == 1) OpenPalette();
    return 0;
}

// Swaps the whole queue out under the lock, then runs the scripts after releasing it, so work
// threads are not held up by the browser. Results are dropped if the palette has been destroyed.
AddOn::HostErr DrainWork(void*, void*, bool) {
    std::deque<int> done;
    {
        std::lock_guard<std::mutex> lock(workMutex);
        done.swap(finishedWork);
    }
    for (int i : done)
        if (palette != nullptr)
            palette->browser.ExecuteJS(GS::UniString("receiveWork(" + std::to_string(i) + ")"));
    return 0;
}

// HideBegin hides only a visible palette, and HideEnd shows any existing palette that is hidden at
// that point. For kPaletteIsOpen, param must point to a bool, which receives whether the palette
// exists and is visible.
AddOn::HostErr PaletteCallback(std::int32_t, std::int32_t message, void* param) {
    switch (message) {
    case AddOn::kPaletteClose:
        if (palette) palette->Hide();
        break;
    case AddOn::kPaletteHideBegin:
        if (palette && palette->IsVisible()) palette->Hide();
        break;
    case AddOn::kPaletteHideEnd:
        if (palette && !palette->IsVisible()) palette->Show();
        break;
    case AddOn::kPaletteOpen:
        OpenPalette();
        break;
    case AddOn::kPaletteIsOpen:
        *static_cast<bool*>(param) = palette != nullptr && palette->IsVisible();
        break;
    default:
        break;
    }
    return 0;
}

// Destroys the palette when the project closes; the next OpenPalette builds a new one.
AddOn::HostErr ProjectEvent(std::uint32_t event, std::int32_t) {
    if (event == AddOn::kProjectEventClose && palette != nullptr) {
        palette.reset();
        Log("palette destroyed");
    }
    return 0;
}

// Fills the name and description from strings 1 and 2 of string resource 32000 in this module. The
// answer is the add-on type, not an error code.
AddOn::HostErr CheckEnvironment(AddOn::HostEnvironment* env) {
    RSGetIndString_ParamAdapter(&env->addOnName, 32000, 1, OwnResources());
    RSGetIndString_ParamAdapter(&env->addOnDescription, 32000, 2, OwnResources());
    return AddOn::kAddOnTypeNormal;
}

// The menu is registered first; if it is refused, that error is returned and the work command is
// never registered.
AddOn::HostErr RegisterInterface() {
    AddOn::MenuRegistration menu{};
    menu.menuStringsId = kMenuId;
    if (AddOn::HostErr err = services.services.registerMenu(&menu)) return err;
    return services.services.registerSupportedCommand(kWorkCommand, 1);
}

// The token is stored before anything else because every handler and service call uses it. Each
// install or registration stops Initialize on refusal, but the project event subscription's answer
// is ignored.
AddOn::HostErr Initialize(AddOn::HostToken t) {
    token = t;
    if (AddOn::HostErr err = services.services.installMenuHandler(token, kMenuId, MenuHandler)) return err;
    if (AddOn::HostErr err = services.services.installCommandHandler(token, kWorkCommand, 1, DrainWork))
        return err;
    AddOn::PaletteRegistration registration{};
    registration.referenceId = 77;
    registration.callback = PaletteCallback;
    registration.controlFlags = 0x3F7;
    const GS::Guid guid(kGuidText);
    // Copies the 16-byte binary form of the same GUID the palette object was built with.
    std::memcpy(registration.guid, guid.GetBinary().data(), 16);
    if (AddOn::HostErr err = services.services.registerModelessPalette(token, &registration)) return err;
    services.services.subscribeProjectEvents(token, AddOn::kProjectEventClose, ProjectEvent);
    Log("fixture initialised");
    return 0;
}

// Destroys the palette before clearing the token.
AddOn::HostErr FreeData() {
    palette.reset();
    token = nullptr;
    return 0;
}

} // namespace

// Zeroes the whole record first, so every field not set here stays 0. interfaceVersion is 29 << 16
// | 1 = 1900545, and apiVersion is 29000.
extern "C" __attribute__((visibility("default"))) void GetExportedFuncAddrs(AddOn::HostEntryRecord* record) {
    std::memset(record, 0, sizeof *record);
    record->interfaceVersion = (29 << 16) | 1;
    record->checkEnvironment = CheckEnvironment;
    record->registerInterface = RegisterInterface;
    record->initialize = Initialize;
    record->freeData = FreeData;
    record->apiVersion = 29000;
}

extern "C" __attribute__((visibility("default"))) AddOn::HostErr
SetImportedFuncAddrs(const AddOn::HostServiceTable* table) {
    // Copies the table by value, then marks the services as bound.
    std::memcpy(&services, table, sizeof services);
    bound = true;
    return 0;
}
