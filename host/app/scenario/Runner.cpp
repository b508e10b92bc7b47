/*
 * Runs one scenario script against a loaded add-on module and turns its checks into a process exit
 * code. RunScenario prepares a temporary run folder, a data folder and the host folder. It then
 * runs a Watchdog and a Runner in one scope and removes the run folder afterwards. Runner::Run
 * wires the DG host hooks and views, loads the module, and builds the script natives and the
 * prelude's dispatcher before evaluating the scenario. It then drains queued work and tears
 * everything down in a fixed order. Wait bounds each loop run by both its own timeout and the
 * scenario deadline, and callbackDepth blocks waiting from inside page functions reached through
 * CallPageFunction.
 */
#include "scenario/Runner.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "DG/HostControl.hpp"
#include "scenario/WorkerThreads.hpp"

namespace MivoScenario {

namespace {

using namespace std::chrono_literals;

std::string ReadWholeFile(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MakeTempFolder(const char* tag) {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and non-empty, otherwise /tmp. mkdtemp replaces the six X
    // characters in place, so on success pattern holds the created folder's path.
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void RemoveTree(const std::string& path) {
    // An empty path and the root are refused. Removal runs rm -rf through the shell, and a nonzero
    // status is only reported on stderr.
    if (path.empty() || path == "/") return;
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "mivo-host: could not remove %s\n", path.c_str());
}

// Ends the process when the main thread stops answering (an add-on stuck in a call) well after the
// scenario's time is up.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) {
        // The thread is detached and may outlive this object: it holds the flag itself.
        std::thread([finished = finished, limit] {
            pthread_setname_np(pthread_self(), "mivo-watchdog");
            // A grace of 15 s is added to the limit; with a limit of 60 s, the process ends 75 s
            // after construction unless finished is set first. The thread polls every 100 ms.
            const auto end = std::chrono::steady_clock::now() + limit + 15s;
            while (!finished->load()) {
                if (std::chrono::steady_clock::now() >= end) {
                    std::fprintf(stdout,
                                 "TIMEOUT: the scenario did not finish in time and the main loop is not "
                                 "responding\n");
                    // _exit skips destructors and exit handlers, so stdout is flushed first for
                    // the message to appear.
                    std::fflush(stdout);
                    ::_exit(kScenarioTimedOut);
                }
                std::this_thread::sleep_for(100ms);
            }
        }).detach();
    }
    // The thread notices the flag within about one 100 ms poll and ends.
    ~Watchdog() { *finished = true; }

private:
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

// views receives a reference to the runner's host, whose handlers Install registers later in Run.
Runner::Runner(const Options& opts, std::string data, std::string hostFolder)
    : log(data + "/Mivo/ArchiCAD/debug.log", stdout), views(host, std::move(hostFolder)), options(opts),
      dataFolder(std::move(data)) {}

Runner::~Runner() {
    if (dispatcher != nullptr) g_object_unref(dispatcher);
}

int Runner::Run() {
    // The deadline is set first, so every Wait measures against the start of Run.
    deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    DG::Host::SetMainThread();
    // Tasks posted through DG are queued on the host's loop, and the poster always reports them as
    // accepted.
    DG::Host::SetTaskPoster([this](DG::Host::Task task) {
        host.PostTask(std::move(task));
        return true;
    });
    DG::Host::SetPageObserver(&printer);
    views.Install();
    if (options.desktop) {
        std::string why;
        if (!MivoDesktop::DesktopSession::OpenDisplay(&why)) {
            std::printf("mivo-host: %s\n", why.c_str());
            DG::Host::SetPageObserver(nullptr);
            return kScenarioUsage;
        }
        desktop = std::make_unique<MivoDesktop::DesktopSession>(host, nullptr);
        // With a desktop session, the window type and the saved pictures come from the desktop's
        // model window.
        views.SetModelViews(&desktop->Window());
    }

    bool readable = false;
    const std::string source = ReadWholeFile(options.scenario, &readable);
    if (!readable) {
        std::printf("mivo-host: cannot read the scenario %s\n", options.scenario.c_str());
        return kScenarioUsage;
    }
    std::printf("scenario %s\n", options.scenario.c_str());
    std::printf("data folder %s\n", dataFolder.c_str());
    std::printf("loading %s\n", options.module.c_str());
    if (!host.Load(options.module)) {
        std::printf("  failed: %s\n", host.Error().c_str());
        DG::Host::SetPageObserver(nullptr);
        return kScenarioFailed;
    }
    std::printf("  loaded: API %d, Initialize answered %d\n", host.ApiVersion(), host.InitializeResult());
    if (desktop) desktop->Window().Show();
    // Module threads are only watched when the module exports the named function.
    if (void* entry = dlsym(host.ModuleHandle(), AddOn::kGetExportedFuncAddrsName)) WatchModuleThreads(entry);
    log.Poll();

    // The prelude defines check(), page and friends on top of the natives.
    JSCValue* hostObject = script.NewGlobalObject("host");
    BindHost(*this, hostObject);
    JSCValue* natives = jsc_value_new_object(script.Get(), nullptr, nullptr);
    BindPage(*this, natives);
    JSCValue* serviceNatives = jsc_value_new_object(script.Get(), nullptr, nullptr);
    BindService(*this, serviceNatives);
    // The service natives are nested as natives.service. The property keeps its own reference, so
    // the local one is dropped.
    jsc_value_object_set_property(natives, "service", serviceNatives);
    g_object_unref(serviceNatives);
    std::string error;
    // The prelude evaluates to a factory that is called with the natives and the host object. It
    // returns the dispatcher that CallPageFunction uses. Any prelude failure counts as the
    // scenario throwing, and the scenario itself is not run.
    JSCValue* factory = script.Evaluate(ScenarioPreludeSource(), "mivo:scenario-prelude", &error);
    bool scenarioThrew = false;
    if (factory == nullptr) {
        std::printf("internal error in the scenario prelude: %s\n", error.c_str());
        scenarioThrew = true;
    } else {
        JSCValue* dispatch = script.Call(factory, {natives, hostObject}, &error);
        g_object_unref(factory);
        if (dispatch == nullptr) {
            std::printf("internal error in the scenario prelude: %s\n", error.c_str());
            scenarioThrew = true;
        } else {
            SetDispatcher(dispatch);
            g_object_unref(dispatch);
            // The scenario runs only after the dispatcher is set, so page functions it defines can
            // be dispatched.
            JSCValue* result = script.Evaluate(source, options.scenario, &error);
            if (result == nullptr) {
                std::printf("SCENARIO ERROR: %s\n", error.c_str());
                scenarioThrew = true;
            } else {
                g_object_unref(result);
            }
        }
    }
    g_object_unref(natives);
    g_object_unref(hostObject);

    // Let queued work finish before the module goes, so nothing queued refers to unloaded code.
    if (!timedOut) {
        // Queued work is given up to 2 s to finish, and the loop counts as quiet after 50 ms
        // without tasks.
        host.RunUntilQuiet(50ms, 2s);
    }
    log.Poll();
    // Page functions and the observer are removed before shutdown. The task poster is cleared only
    // after shutdown, so tasks posted during shutdown still reach the loop. The views drop the
    // desktop window before the desktop session is destroyed.
    DG::Host::RemovePageFunctions();
    DG::Host::SetPageObserver(nullptr);
    host.Shutdown();
    DG::Host::SetTaskPoster(nullptr);
    log.Poll();
    views.SetModelViews(nullptr);
    desktop.reset();

    // A timeout takes precedence over failed checks and over a scenario error.
    if (timedOut) {
        std::printf("TIMEOUT: the scenario ran out of its %d s (%d checks, %d failed)\n",
                    options.timeoutSeconds, checksRun, checksFailed);
        return kScenarioTimedOut;
    }
    if (scenarioThrew || checksFailed > 0) {
        std::printf("FAILED: %d of %d checks failed%s\n", checksFailed, checksRun,
                    scenarioThrew ? ", and the scenario stopped with an error" : "");
        return kScenarioFailed;
    }
    std::printf("PASSED: %d checks\n", checksRun);
    return kScenarioPassed;
}

bool Runner::Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    RequireOutsideCallback("waiting");
    // Only when the scenario deadline comes no later than this wait's own end does a miss become a
    // timeout. For example, with 5 s left and a 10 s timeout, a miss sets timedOut and throws.
    // With a 2 s timeout, the same miss just returns false.
    const bool overall = deadline <= Clock::now() + timeout; // the scenario's own time ends first
    const auto limit = std::min(Clock::now() + timeout, deadline);
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
    const bool ok = host.RunUntil(
        [&] {
            log.Poll();
            return done();
        },
        std::max(span, std::chrono::milliseconds(0)));
    log.Poll();
    if (!ok && overall) {
        timedOut = true;
        throw ScenarioError("the scenario's time is up");
    }
    return ok;
}

bool Runner::WaitIdle(std::chrono::milliseconds timeout) {
    return Wait(
        [&] {
            // Idle means no pending tasks, no worker threads, and no task posted in the last 50
            // ms.
            return host.Loop().PendingCount() == 0 && CountWorkerThreads() == 0 &&
                   MivoHost::MainLoop::Clock::now() - host.Loop().LastPostTime() >= 50ms;
        },
        timeout);
}

void Runner::RequireOutsideCallback(const char* what) const {
    // callbackDepth is above zero only while CallPageFunction is running a page function.
    if (callbackDepth > 0)
        throw ScenarioError(std::string(what) +
                            " is not possible inside a page function; do it after the call");
}

DG::BrowserBase& Runner::PageBrowser() const {
    // The first browser exposing the sketchup object is used.
    for (DG::BrowserBase* browser : DG::Host::GetBrowsers())
        if (DG::Host::HasScriptObject(*browser, "sketchup")) return *browser;
    throw ScenarioError("no page with the sketchup object is open (open the panel first)");
}

std::string Runner::Location(const std::string& stack) const {
    // Frames look like "name@uri:line:column"; the first one in the scenario file is the caller.
    std::size_t start = 0;
    while (start < stack.size()) {
        std::size_t end = stack.find('\n', start);
        if (end == std::string::npos) end = stack.size();
        const std::string frame = stack.substr(start, end - start);
        // For example, the frame "check@/s/a.js:12:5" with scenario "/s/a.js" leaves "12:5", then
        // "12", and returns "a.js:12". The result is empty when no frame matches.
        const std::size_t at = frame.find(options.scenario + ":");
        if (at != std::string::npos) {
            std::string place = frame.substr(at + options.scenario.size() + 1);
            place = place.substr(0, place.find(':'));
            const std::size_t slash = options.scenario.rfind('/');
            return options.scenario.substr(slash == std::string::npos ? 0 : slash + 1) + ":" + place;
        }
        start = end + 1;
    }
    return std::string();
}

void Runner::RecordCheck(bool ok, const std::string& message, const std::string& detail,
                         const std::string& stack) {
    // Every check is counted. A failure is printed with its location when one is found, and any
    // detail appears on the next line.
    ++checksRun;
    const std::string where = Location(stack);
    if (ok) {
        std::printf("  ok %s\n", message.c_str());
        return;
    }
    ++checksFailed;
    std::printf("CHECK FAILED%s%s: %s\n", where.empty() ? "" : " at ", where.c_str(), message.c_str());
    if (!detail.empty()) std::printf("    %s\n", detail.c_str());
}

void Runner::SetDispatcher(JSCValue* value) {
    // The runner takes its own reference and releases the previous one; callers keep and release
    // theirs.
    if (dispatcher != nullptr) g_object_unref(dispatcher);
    dispatcher = value;
    if (dispatcher != nullptr) g_object_ref(dispatcher);
}

std::string Runner::CallPageFunction(const std::string& name, const std::string& argumentsJson) {
    // Without a dispatcher, the call answers an empty string.
    if (dispatcher == nullptr) return std::string();
    JSCValue* nameValue = script.String(name);
    JSCValue* argsValue = script.String(argumentsJson);
    std::string error;
    ++callbackDepth;
    JSCValue* result = script.Call(dispatcher, {nameValue, argsValue}, &error);
    --callbackDepth;
    g_object_unref(nameValue);
    g_object_unref(argsValue);
    // A throwing page function is recorded as a failed check and rethrown as std::runtime_error to
    // the DG caller. A result that is not a string answers "".
    if (result == nullptr) {
        RecordCheck(false, "page function " + name + " threw", error, std::string());
        throw std::runtime_error(error);
    }
    std::string json = jsc_value_is_string(result) ? ArgString({result}, 0) : std::string();
    g_object_unref(result);
    return json;
}

int RunScenario(const Options& options) {
    // stdout is made line-buffered so each line appears as soon as it is printed. The data folder
    // comes from the options, then from LOCALAPPDATA, then from inside the run folder, and is
    // exported as LOCALAPPDATA.
    if (options.module.empty() || options.scenario.empty()) return kScenarioUsage;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string runFolder = MakeTempFolder("mivo-scenario");
    if (runFolder.empty()) {
        std::printf("mivo-host: cannot create a temporary folder\n");
        return kScenarioFailed;
    }
    std::string dataFolder = options.dataFolder;
    if (dataFolder.empty()) {
        const char* env = std::getenv("LOCALAPPDATA");
        dataFolder = env != nullptr && *env ? env : runFolder + "/localappdata";
    }
    ::mkdir(dataFolder.c_str(), 0700);
    ::setenv("LOCALAPPDATA", dataFolder.c_str(), 1);
    const std::string hostFolder = runFolder + "/host-folder-7";
    ::mkdir(hostFolder.c_str(), 0700);

    // The desktop backend goes first: the runner's script engine must not exist before WebKit does.
    std::string why;
    if (options.desktop && !MivoDesktop::DesktopSession::OpenDisplay(&why)) {
        std::printf("mivo-host: %s\n", why.c_str());
        RemoveTree(runFolder);
        return kScenarioUsage;
    }
    int code = kScenarioFailed;
    {
        Watchdog watchdog(std::chrono::seconds(options.timeoutSeconds));
        Runner runner(options, dataFolder, hostFolder);
        code = runner.Run();
    }
    RemoveTree(runFolder);
    return code;
}

} // namespace MivoScenario
