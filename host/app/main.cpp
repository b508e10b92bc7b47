// mivo-host: loads an add-on module the way the host application does and tells, line by line, what
// happens: the entry record, the environment check, the menu, each menu command and what it changed,
// work the add-on posted to the main loop, and the unload.
//
//   mivo-host --module PATH [--menu ITEM]... [--walkthrough] [--verbose] [--data-folder DIR]
//   mivo-host --module PATH --scenario FILE [--timeout SECONDS] [--data-folder DIR]
//   mivo-host --desktop --module PATH [--menu ITEM]...        (windows; stays open until closed)
//   mivo-host --desktop --module PATH --scenario FILE [--screenshots DIR] ...

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>

#include "DG/HostControl.hpp"
#include "HostApp.hpp"
#include "HostReport.hpp"
#include "scenario/ScenarioRunner.hpp"
#if !defined(_WIN32)
#include "desktop/DesktopSession.hpp"
#include "scenario/HostViews.hpp"
#endif

namespace {

using namespace MivoHost;
using namespace std::chrono_literals;

struct Options {
    std::string module;
    std::vector<int> menuItems;
    bool walkthrough = false;
    bool verbose = false;           // every service call, menu-flag reads and writes included
    bool desktop = false;           // windows, WebKit pages and the drawn model view
    MivoScenario::Options scenario; // run this scenario instead (see the README: scenarios)
};

void PrintUsage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: mivo-host --module PATH [--menu ITEM]... [--walkthrough] [--verbose] [--data-folder DIR]\n"
        "  --module PATH   the add-on module to load\n"
        "  --menu ITEM     choose item ITEM (counted from 1) of the add-on's menu; may repeat\n"
        "  --walkthrough   go through the menu as a user would: each language item in turn\n"
        "  --verbose       show every service call the add-on makes\n"
        "  --data-folder DIR   the add-on's LOCALAPPDATA (default: the environment's)\n"
        "       mivo-host --module PATH --scenario FILE [--timeout SECONDS] [--data-folder DIR]\n"
        "  --scenario FILE     run a JavaScript scenario against the add-on (headless)\n"
        "  --timeout SECONDS   time for the whole scenario (default 120)\n"
        "  --data-folder DIR   the add-on's LOCALAPPDATA (default: the environment's, else a fresh one)\n"
        "       mivo-host --desktop --module PATH [--menu ITEM]... [--scenario FILE [--screenshots DIR]]\n"
        "  --desktop           the desktop host: a main window with the menu bar and the model view,\n"
        "                      palettes as windows, pages in WebKit (needs a display; Xvfb will do)\n"
        "  --screenshots DIR   where a desktop scenario's host.screenshot() writes\n");
}

// Answers 0 when the options are usable, else the exit code (-1: done, as after --help). Other ways
// of driving the add-on (a page scenario, say) join this chain and get their run beside RunModule.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--module" && hasValue) {
            options.module = argv[++i];
        } else if (arg == "--menu" && hasValue) {
            char* end = nullptr;
            const long item = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || item < 1 || item > 1000) {
                std::fprintf(stderr, "mivo-host: --menu wants an item number, not \"%s\"\n", argv[i]);
                return 2;
            }
            options.menuItems.push_back(int(item));
        } else if (arg == "--scenario" && hasValue) {
            options.scenario.scenario = argv[++i];
        } else if (arg == "--data-folder" && hasValue) {
            options.scenario.dataFolder = argv[++i];
        } else if (arg == "--timeout" && hasValue) {
            char* end = nullptr;
            const long seconds = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || seconds < 1 || seconds > 86400) {
                std::fprintf(stderr, "mivo-host: --timeout wants a number of seconds, not \"%s\"\n", argv[i]);
                return 2;
            }
            options.scenario.timeoutSeconds = int(seconds);
        } else if (arg == "--desktop") {
            options.desktop = true;
            options.scenario.desktop = true;
        } else if (arg == "--screenshots" && hasValue) {
            options.scenario.screenshots = argv[++i];
        } else if (arg == "--walkthrough") {
            options.walkthrough = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return -1;
        } else {
            std::fprintf(stderr, "mivo-host: unknown or incomplete option \"%s\"\n", arg.c_str());
            PrintUsage(stderr);
            return 2;
        }
    }
    if (options.module.empty()) {
        std::fprintf(stderr, "mivo-host: --module PATH is required\n");
        PrintUsage(stderr);
        return 2;
    }
    return 0;
}

// Runs what the add-on posted until it has been quiet for a moment, and tells what ran.
void SettleMainLoop(HostApp& host, std::size_t& postsSeen) {
    host.RunUntilQuiet(100ms, 3s);
    const std::vector<PostRecord> posts = host.Posts();
    for (; postsSeen < posts.size(); ++postsSeen) {
        const PostRecord& p = posts[postsSeen];
        std::printf("    main loop: posted %s v%d %s%s\n", FourCCText(p.commandCode).c_str(), p.version,
                    p.ran ? "ran, answered " : "did not run, post answered ",
                    ErrText(p.ran ? p.result : p.answer).c_str());
    }
}

struct Progress {
    bool verbose = false;
    std::size_t callsSeen = 0;
    std::size_t postsSeen = 0;
};

void ChooseItem(HostApp& host, std::int16_t menuId, int item, Progress& progress) {
    std::string label;
    for (const MenuRecord& menu : host.Menus())
        if (menu.stringsId == menuId) label = MenuItemLabel(menu.ItemText(item));
    std::printf("menu command: item %d \"%s\"\n", item, label.c_str());
    const std::map<std::int32_t, bool> before = CheckMarks(host);
    const AddOn::HostErr result = host.ChooseMenuItem(menuId, item);
    std::printf("  menu handler answered %s\n", ErrText(result).c_str());
    PrintNewServiceCalls(stdout, host, progress.callsSeen, progress.verbose);
    SettleMainLoop(host, progress.postsSeen);
    const std::string changes = CheckMarkChanges(host, before);
    std::printf("  changed: %s\n", changes.empty() ? "no check mark" : changes.c_str());
    PrintCheckMarks(stdout, host);
}

// The add-on reads its folder from the environment when it needs it.
void SetDataFolder(const std::string& folder) {
#if defined(_WIN32)
    // Wine and Windows give every process its own LOCALAPPDATA, so the program sets it itself.
    _putenv(("LOCALAPPDATA=" + folder).c_str());
#else
    setenv("LOCALAPPDATA", folder.c_str(), 1);
#endif
}

int RunModule(const Options& options) {
    HostApp host;
    Progress progress;
    progress.verbose = options.verbose;

    std::printf("loading %s\n", options.module.c_str());
    if (!host.Open(options.module)) {
        std::printf("  failed: %s\n", host.Error().c_str());
        return 1;
    }
    PrintEntryRecord(stdout, host);

    const AddOn::HostErr bound = host.BindServices();
    std::printf("SetImportedFuncAddrs -> %s\n", ErrText(bound).c_str());
    const AddOn::HostErr type = host.CheckEnvironment();
    std::printf("CheckEnvironment -> %s\n", ErrText(type).c_str());
    PrintEnvironment(stdout, host);
    const AddOn::HostErr registered = host.RegisterInterface();
    std::printf("RegisterInterface -> %s\n", ErrText(registered).c_str());
    PrintNewServiceCalls(stdout, host, progress.callsSeen, progress.verbose);
    PrintMenus(stdout, host);
    const bool initializeCalled = bound == 0 && type > 0 && registered == 0;
    const AddOn::HostErr initialized = initializeCalled ? host.Initialize() : AddOn::kErrGeneral;
    std::printf("Initialize -> %s\n", ErrText(initialized).c_str());
    PrintNewServiceCalls(stdout, host, progress.callsSeen, progress.verbose);
    PrintRegistrations(stdout, host);
    PrintCheckMarks(stdout, host);
    SettleMainLoop(host, progress.postsSeen);

    const std::vector<MenuRecord> menus = host.Menus();
    if (initialized == 0 && !menus.empty()) {
        const std::int16_t menuId = menus.front().stringsId;
        for (int item : options.menuItems)
            ChooseItem(host, menuId, item, progress);
        if (options.walkthrough) {
            std::printf("walkthrough: item 1 \"%s\" is left out: it opens the panel and starts a sign-in, "
                        "which a scenario (--scenario) shows\n",
                        MenuItemLabel(menus.front().ItemText(1)).c_str());
            for (int item = 2; item <= 5 && item <= menus.front().ItemCount(); ++item)
                ChooseItem(host, menuId, item, progress);
        }
    }

    if (host.IsOpen() && initializeCalled) {
        const AddOn::HostErr freed = host.FreeData();
        std::printf("FreeData -> %s\n", ErrText(freed).c_str());
    }
    host.Shutdown();
    if (host.IsOpen())
        std::printf("not unloaded: the module asked to be kept in memory\n");
    else
        std::printf("unloaded\n");
    if (!host.UnloadDebugOutput().empty())
        std::printf("  host debug output while unloading: %s", host.UnloadDebugOutput().c_str());
    return initialized == 0 ? 0 : 1;
}

#if !defined(_WIN32)
// The desktop host for a person: the main window, the add-on loaded, the menu items asked for chosen
// once the window is up; runs until the main window is closed.
int RunDesktop(const Options& options) {
    std::string why;
    if (!MivoDesktop::DesktopSession::OpenDisplay(&why)) {
        std::fprintf(stderr, "mivo-host: %s\n", why.c_str());
        return 1;
    }
    HostApp host;
    MivoDesktop::DesktopSession desktop(host, [&host] { host.Stop(); });
    // The capture folder (host special folder 7) lives as long as the run.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/mivo-host-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "mivo-host: cannot create a temporary folder\n");
        return 1;
    }
    MivoScenario::HostViews views(host, folder);
    views.Install();
    views.SetModelViews(&desktop.Window());
    DG::Host::SetTaskPoster([&host](DG::Host::Task task) {
        host.PostTask(std::move(task));
        return true;
    });
    std::printf("loading %s\n", options.module.c_str());
    int code = 0;
    if (!host.Load(options.module)) {
        std::printf("  failed: %s\n", host.Error().c_str());
        code = 1;
    } else {
        desktop.Window().Show();
        const std::int16_t menuId = host.Menus().empty() ? 0 : host.Menus().front().stringsId;
        for (int item : options.menuItems)
            host.PostTask([&host, menuId, item] { host.ChooseMenuItem(menuId, item); });
        std::printf("the desktop host is running; close its main window to quit\n");
        host.Run();
        host.RunUntilQuiet(std::chrono::milliseconds(50), std::chrono::seconds(2));
    }
    views.SetModelViews(nullptr);
    host.Shutdown();
    DG::Host::SetTaskPoster(nullptr);
    const std::string remove = "rm -rf '" + folder + "'";
    if (std::system(remove.c_str()) != 0)
        std::fprintf(stderr, "mivo-host: could not remove %s\n", folder.c_str());
    return code;
}

#endif

} // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = ParseOptions(argc, argv, options);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
#if defined(_WIN32)
    std::setvbuf(stdout, nullptr, _IONBF, 0); // the C runtime there has no line buffering
#else
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
    if (!options.scenario.scenario.empty()) {
#if defined(_WIN32)
        std::fprintf(stderr, "mivo-host: scenarios need the headless host's script engine, which the Windows "
                             "host does not have\n");
        return MivoScenario::kScenarioUsage;
#else
        options.scenario.module = options.module;
        return MivoScenario::RunScenario(options.scenario);
#endif
    }
    if (options.desktop) {
#if defined(_WIN32)
        std::fprintf(
            stderr,
            "mivo-host: the desktop host needs GTK and WebKit, which the Windows host does not have\n");
        return 2;
#else
        return RunDesktop(options);
#endif
    }
    if (!options.scenario.dataFolder.empty()) SetDataFolder(options.scenario.dataFolder);
    return RunModule(options);
}
