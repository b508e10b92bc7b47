// The host's own mechanics with the real add-on modules: loading through the two exports, the
// per-version service table, null entries, posts from worker threads onto the main loop, refusals.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HostApp.hpp"
#include "TestSupport.hpp"

namespace {

using namespace std::chrono_literals;
using MivoHost::HostApp;

// Pairs a host API version with the path of the module built for it. kModules lists versions 26
// through 29.
struct ModuleBuild {
    int api;
    const char* path;
};
const ModuleBuild kModules[] = {{26, MIVO_ADDON_MODULE_26},
                                {27, MIVO_ADDON_MODULE_27},
                                {28, MIVO_ADDON_MODULE_28},
                                {29, MIVO_ADDON_MODULE_29}};

// Each test gets its own data folder: the add-on writes its log and language file there.
class HostTest : public ::testing::Test {
protected:
    MivoTest::TempFolder data;
    // Declared after data, so the folder exists before the guard points the variable at it. Both
    // are undone when the test ends.
    MivoTest::EnvGuard env{"LOCALAPPDATA", data.Path()};
};

// The table as the add-on received it.
const AddOn::HostServices& Services(const HostApp& host) {
    // Reads the table bytes the host keeps as a HostServices struct. The reference lives only as
    // long as those bytes. To use the pointers after Unload, copy the struct, as
    // WorkStillQueuedAtUnloadIsDroppedNotRun does.
    return *reinterpret_cast<const AddOn::HostServices*>(host.ServiceTableBytes().data());
}

// What posted commands' completions saw, in the order they completed.
struct Completion {
    std::uintptr_t tag;
    std::thread::id thread;
    AddOn::HostErr result;
};
// A plain global, because the completion callback is a bare function pointer that receives only
// params and the result. The mutex guards it against concurrent access. Tests call TakeCompletions
// before posting so that leftovers are not counted.
std::mutex completionsMutex;
std::vector<Completion> completions;

void RecordCompletion(void* params, AddOn::HostErr result) {
    std::lock_guard<std::mutex> lock(completionsMutex);
    // The post's tag travels as the params pointer and is turned back into an integer here. The
    // thread id lets a test check where the completion ran.
    completions.push_back({reinterpret_cast<std::uintptr_t>(params), std::this_thread::get_id(), result});
}

// Swapping under the lock empties the shared list and hands back everything recorded so far in one
// step.
std::vector<Completion> TakeCompletions() {
    std::lock_guard<std::mutex> lock(completionsMutex);
    std::vector<Completion> taken;
    taken.swap(completions);
    return taken;
}

// The add-on's own command (the one it registered and installed a handler for).
MivoHost::CommandKey AddOnCommand(const HostApp& host) {
    // With no registered handlers this returns an empty key.
    // PostsFromManyThreadsRunOnTheMainLoopInOrderPerThread then stops at its non-zero-code
    // assertion.
    const std::vector<MivoHost::CommandKey> handlers = host.CommandHandlers();
    return handlers.empty() ? MivoHost::CommandKey{} : handlers.front();
}

AddOn::HostErr Post(const HostApp& host, AddOn::HostToken token, const AddOn::ModuleId* target,
                    std::uint32_t code, std::int32_t version, std::uintptr_t tag) {
    // The tag is passed as params and RecordCompletion as the callback. Each post that runs
    // therefore adds one Completion carrying its tag.
    return Services(host).callFromEventLoop(token, target, code, version, reinterpret_cast<void*>(tag), true,
                                            &RecordCompletion);
}

TEST_F(HostTest, EachBuildLoadsThroughItsExportsWithTheTableOfItsVersion) {
    for (const ModuleBuild& build : kModules) {
        SCOPED_TRACE(build.api);
        HostApp host;
        ASSERT_TRUE(host.Load(build.path)) << host.Error();
        EXPECT_EQ(host.ApiVersion(), build.api);
        EXPECT_EQ(host.CheckEnvironmentResult(), AddOn::kAddOnTypeNormal);
        EXPECT_TRUE(host.HasModuleId());

        const std::vector<std::uint8_t>& table = host.ServiceTableBytes();
        // The table is sized for the module's API version and may be longer than HostServices.
        // Every pointer slot of HostServices must be filled, and every byte past the struct must
        // be zero.
        ASSERT_EQ(table.size(), AddOn::ServiceTableSize(build.api));
        const void* const* entries = reinterpret_cast<const void* const*>(table.data());
        for (std::size_t i = 0; i < sizeof(AddOn::HostServices) / sizeof(void*); ++i)
            EXPECT_NE(entries[i], nullptr) << "entry " << i;
        for (std::size_t i = sizeof(AddOn::HostServices); i < table.size(); ++i)
            ASSERT_EQ(table[i], 0) << "byte " << i << " beyond the services is not zero";

        // Unload has to call FreeData, get kNoError back and leave the module closed.
        host.Unload();
        EXPECT_TRUE(host.FreeDataCalled());
        EXPECT_EQ(host.FreeDataResult(), AddOn::kNoError);
        EXPECT_FALSE(host.IsOpen());
    }
}

TEST_F(HostTest, RefusesWhatIsNotAnAddOnOfAKnownVersion) {
    // Three inputs must each fail with matching error text and leave nothing open: a module of a
    // newer version, a shared library without the export, and a missing file.
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {MIVO_FUTURE_ADDON, "unknown host API version"},
        {"libm.so.6", "lacks GetExportedFuncAddrs"},
        {"/nonexistent/MivoArchicad.so", "cannot load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HostApp host;
        EXPECT_FALSE(host.Load(c.path));
        EXPECT_NE(host.Error().find(c.error), std::string::npos) << host.Error();
        EXPECT_FALSE(host.IsOpen());
    }
}

TEST_F(HostTest, ANullEntryReachesTheAddOnAsAMissingService) {
    // nullEntries leaves the menu-handler slot null in the table. Open and the separate steps that
    // follow let each load stage's result be checked on its own.
    MivoHost::LoadOptions options;
    options.nullEntries = {MivoHost::ServiceEntry::InstallMenuHandler};
    HostApp host;
    ASSERT_TRUE(host.Open(MIVO_ADDON_MODULE_29, options)) << host.Error();
    ASSERT_EQ(host.BindServices(), AddOn::kNoError);
    EXPECT_EQ(Services(host).installMenuHandler, nullptr);
    EXPECT_NE(Services(host).installCommandHandler, nullptr);

    EXPECT_EQ(host.CheckEnvironment(), AddOn::kAddOnTypeNormal);
    EXPECT_EQ(host.RegisterInterface(), AddOn::kNoError);
    // Without the service, Initialize answers kErrNoService and no menu handler exists. The host's
    // call log never names the null service.
    EXPECT_EQ(host.Initialize(), AddOn::kErrNoService);
    EXPECT_FALSE(host.HasMenuHandler(32500));
    for (const MivoHost::ServiceCall& call : host.ServiceCalls())
        EXPECT_NE(call.service, "installMenuHandler");
}

TEST_F(HostTest, PostsFromManyThreadsRunOnTheMainLoopInOrderPerThread) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    const MivoHost::CommandKey command = AddOnCommand(host);
    ASSERT_NE(command.code, 0u);
    const AddOn::ModuleId target = host.ModuleIdentifier();
    TakeCompletions();

    // 4 threads times 50 posts gives 200 completions to wait for.
    constexpr int kThreads = 4, kPostsPerThread = 50;
    std::vector<std::thread> workers;
    std::vector<std::thread::id> workerIds(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Each tag is (t << 16) | i, so thread 2's post 7 carries 0x20007. The check loop splits
        // it back into t and i.
        workers.emplace_back([&, t] {
            workerIds[t] = std::this_thread::get_id();
            for (int i = 0; i < kPostsPerThread; ++i)
                EXPECT_EQ(Post(host, host.Token(), &target, command.code, command.version, (t << 16) | i),
                          AddOn::kNoError);
        });
    }
    for (std::thread& w : workers)
        w.join();
    // Posts only queue work. After every worker has joined, nothing has run until this thread
    // drives the loop.
    EXPECT_TRUE(TakeCompletions().empty()) << "a posted command ran before the main loop did";

    std::vector<Completion> done;
    // RunUntil drives the loop for up to 10 s, moving completions into done until all 200 have
    // arrived.
    ASSERT_TRUE(host.RunUntil(
        [&] {
            for (Completion& c : TakeCompletions())
                done.push_back(c);
            return done.size() == kThreads * kPostsPerThread;
        },
        10s));

    // next[t] is the index thread t must complete next. Posts from different threads may
    // interleave freely, but each thread's posts must finish in the order it posted them.
    int next[kThreads] = {};
    for (const Completion& c : done) {
        EXPECT_EQ(c.thread, std::this_thread::get_id());
        EXPECT_EQ(c.result, AddOn::kNoError);
        const int t = int(c.tag >> 16), i = int(c.tag & 0xFFFF);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
    }
    // Each post record must show that it ran, that it was made off the main thread, and that it
    // ran on this thread.
    for (const MivoHost::PostRecord& p : host.Posts()) {
        EXPECT_TRUE(p.ran);
        EXPECT_FALSE(p.fromMainThread);
        EXPECT_EQ(p.ranOn, std::this_thread::get_id());
    }
}

TEST_F(HostTest, PostsThatCannotBeDeliveredAnswerAnErrorAndNeverRun) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    const MivoHost::CommandKey command = AddOnCommand(host);
    const AddOn::ModuleId self = host.ModuleIdentifier();
    // Same developer id with the next local id: a module that was never loaded.
    const AddOn::ModuleId stranger{self.developerId, self.localId + 1};
    // The address of a local int is a token the host never issued.
    int notAToken = 0;
    TakeCompletions();

    // Three posts find no receiver: an unknown module, the command code with its low bit flipped,
    // and the next version. A null target is a bad argument, and a foreign token is refused. None
    // of these is queued.
    EXPECT_EQ(Post(host, host.Token(), &stranger, command.code, command.version, 1),
              MivoHost::kErrNoReceiver);
    EXPECT_EQ(Post(host, host.Token(), &self, command.code ^ 1u, command.version, 2),
              MivoHost::kErrNoReceiver);
    EXPECT_EQ(Post(host, host.Token(), &self, command.code, command.version + 1, 3),
              MivoHost::kErrNoReceiver);
    EXPECT_EQ(Post(host, host.Token(), nullptr, command.code, command.version, 4), MivoHost::kErrBadArgument);
    EXPECT_EQ(Post(host, &notAToken, &self, command.code, command.version, 5), AddOn::kErrRefused);

    // RefuseNextPosts(2) refuses exactly posts 6 and 7, then accepts 8. RefusePosts(true) refuses
    // post 9 until it is switched off.
    host.RefuseNextPosts(2);
    EXPECT_EQ(Post(host, host.Token(), &self, command.code, command.version, 6), AddOn::kErrRefused);
    EXPECT_EQ(Post(host, host.Token(), &self, command.code, command.version, 7), AddOn::kErrRefused);
    EXPECT_EQ(Post(host, host.Token(), &self, command.code, command.version, 8), AddOn::kNoError);
    host.RefusePosts(true);
    EXPECT_EQ(Post(host, host.Token(), &self, command.code, command.version, 9), AddOn::kErrRefused);
    host.RefusePosts(false);
    EXPECT_EQ(Post(host, host.Token(), &self, command.code, command.version, 10), AddOn::kNoError);

    // Of the ten posts only tags 8 and 10 were accepted. Running pending work therefore completes
    // exactly those two, in posting order.
    host.RunPending();
    const std::vector<Completion> done = TakeCompletions();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].tag, 8u);
    EXPECT_EQ(done[1].tag, 10u);
}

TEST_F(HostTest, WorkStillQueuedAtUnloadIsDroppedNotRun) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    const MivoHost::CommandKey command = AddOnCommand(host);
    const AddOn::ModuleId self = host.ModuleIdentifier();
    const AddOn::HostToken token = host.Token();
    // A copy, because Services(host) reads bytes the host owns. The copy keeps the pointers for
    // the late post after Unload.
    const AddOn::HostServices services = Services(host);
    TakeCompletions();

    ASSERT_EQ(Post(host, token, &self, command.code, command.version, 1), AddOn::kNoError);
    host.Unload();
    // Unload drops the queued post: RunPending reports that none ran, and no completion was
    // recorded.
    EXPECT_EQ(host.RunPending(), 0u);
    EXPECT_TRUE(TakeCompletions().empty());
    // The token is retired with the module: a late post from a forgotten worker is refused.
    EXPECT_EQ(services.callFromEventLoop(token, &self, command.code, command.version, nullptr, true, nullptr),
              AddOn::kErrRefused);
}

TEST_F(HostTest, AKeptModuleGetsFreeDataButStaysLoaded) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    // After keepInMemory, Shutdown still calls FreeData but leaves the module open.
    Services(host).keepInMemory(host.Token(), true);
    EXPECT_TRUE(host.KeepInMemory());

    // Its detached threads may still run its code: only an explicit Close() unloads it.
    host.Shutdown();
    EXPECT_TRUE(host.FreeDataCalled());
    EXPECT_TRUE(host.IsOpen());
    host.Close();
    EXPECT_FALSE(host.IsOpen());
    // Close after a completed FreeData leaves the captured debug output empty.
    EXPECT_EQ(host.UnloadDebugOutput(), "") << "FreeData ran: the module has nothing to complain about";
}

TEST_F(HostTest, DebugOutputOfTheModuleAtCloseIsKept) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    host.Close(); // without FreeData, as a host that crashed out of its shutdown would
    // Closing without FreeData makes the module print its abnormal-termination text, which the
    // host captures at close.
    EXPECT_NE(host.UnloadDebugOutput().find("Abnormal add-on termination"), std::string::npos)
        << host.UnloadDebugOutput();
}

// A global counter, because the subscription callback is a bare function pointer with no context
// argument.
int projectEvents = 0;
AddOn::HostErr CountProjectEvent(std::uint32_t, std::int32_t) {
    ++projectEvents;
    return AddOn::kNoError;
}

TEST_F(HostTest, ProjectEventsReachOnlyASubscriptionThatAskedForThem) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    const AddOn::HostServices& services = Services(host);
    projectEvents = 0;
    // With kProjectEventClose subscribed, close is delivered once and event 1 finds no receiver. A
    // later subscription with 0 ends delivery of close as well, and the count stays at 1.
    ASSERT_EQ(services.subscribeProjectEvents(host.Token(), AddOn::kProjectEventClose, &CountProjectEvent),
              AddOn::kNoError);
    EXPECT_EQ(host.SendProjectEvent(AddOn::kProjectEventClose), AddOn::kNoError);
    EXPECT_EQ(host.SendProjectEvent(1), MivoHost::kErrNoReceiver);
    EXPECT_EQ(projectEvents, 1);

    ASSERT_EQ(services.subscribeProjectEvents(host.Token(), 0, &CountProjectEvent), AddOn::kNoError);
    EXPECT_EQ(host.SendProjectEvent(AddOn::kProjectEventClose), MivoHost::kErrNoReceiver);
    EXPECT_EQ(projectEvents, 1);
}

TEST_F(HostTest, RegistrationWithoutATokenOnlyWhileAModuleLoads) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    AddOn::MenuRegistration menu{};
    menu.menuStringsId = 32500;
    // Once Load has finished, token-less registration calls are refused. The counts stay at the
    // one menu and one command registered during loading.
    EXPECT_EQ(Services(host).registerMenu(&menu), AddOn::kErrRefused);
    EXPECT_EQ(Services(host).registerSupportedCommand(AddOn::FourCC('T', 'E', 'S', 'T'), 1),
              AddOn::kErrRefused);
    EXPECT_EQ(host.Menus().size(), 1u);
    EXPECT_EQ(host.SupportedCommands().size(), 1u);
}

TEST_F(HostTest, MenuFlagsAndInvokeCodes) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    const AddOn::HostServices& services = Services(host);
    // Uses the id and item count of the first menu the module registered.
    const std::int16_t menu = host.Menus().at(0).stringsId;
    const std::int32_t items = host.Menus().at(0).ItemCount();

    auto invoke = [&](std::uint32_t code, std::int16_t menuId, std::int32_t item, std::uint32_t* flags) {
        AddOn::MenuItemRef ref{};
        ref.menuResId = menuId;
        ref.itemIndex = item;
        return services.invoke(host.Token(), code, &ref, flags, nullptr);
    };
    std::uint32_t flags = 0x12;
    // Writing flags on item ItemCount and reading them back gives the same value. So, with 4
    // items, item 4 is accepted while 0 and 5 are refused below.
    EXPECT_EQ(invoke(AddOn::kSetMenuItemFlags, menu, items, &flags), AddOn::kNoError);
    flags = 0;
    EXPECT_EQ(invoke(AddOn::kGetMenuItemFlags, menu, items, &flags), AddOn::kNoError);
    EXPECT_EQ(flags, 0x12u);
    EXPECT_TRUE(host.IsMenuItemChecked(menu, items));

    // Items outside the registered menu, another menu, and missing arguments are refused.
    for (std::int32_t item : {0, items + 1})
        EXPECT_EQ(invoke(AddOn::kSetMenuItemFlags, menu, item, &flags), MivoHost::kErrBadArgument) << item;
    // The next menu id, a null flags pointer and a null item reference are each refused with
    // kErrBadArgument.
    EXPECT_EQ(invoke(AddOn::kGetMenuItemFlags, std::int16_t(menu + 1), 1, &flags), MivoHost::kErrBadArgument);
    EXPECT_EQ(invoke(AddOn::kGetMenuItemFlags, menu, 1, nullptr), MivoHost::kErrBadArgument);
    EXPECT_EQ(services.invoke(host.Token(), AddOn::kGetMenuItemFlags, nullptr, &flags, nullptr),
              MivoHost::kErrBadArgument);

    // What this host does not offer yet answers "not supported" until a handler is set.
    for (std::uint32_t code : {AddOn::kGetCurrentWindow, AddOn::kGetSpecialFolder, AddOn::kSaveView})
        EXPECT_EQ(services.invoke(host.Token(), code, nullptr, nullptr, nullptr), AddOn::kErrNotSupported);
    int seen = 0;
    // A handler set for one code takes over from the "not supported" answer. Its first argument
    // arrives as passed, so 42 is read back.
    host.SetInvokeHandler(AddOn::kGetCurrentWindow, [&](void* a1, void*, void*) {
        seen = *static_cast<int*>(a1);
        return AddOn::kNoError;
    });
    int arg = 42;
    EXPECT_EQ(services.invoke(host.Token(), AddOn::kGetCurrentWindow, &arg, nullptr, nullptr),
              AddOn::kNoError);
    EXPECT_EQ(seen, 42);
}

TEST_F(HostTest, DeliveriesRefuseOtherThreadsAndUnknownReceivers) {
    HostApp host;
    ASSERT_TRUE(host.Load(MIVO_ADDON_MODULE_29)) << host.Error();
    // The starting values differ from the expected results, so the assertions prove the worker
    // wrote them.
    AddOn::HostErr fromWorker = 0;
    std::size_t ranOnWorker = 1;
    // From a worker thread, a menu delivery is refused with kErrWrongThread, and RunPending runs
    // nothing there.
    std::thread([&] {
        fromWorker = host.ChooseMenuItem(32500, 2);
        ranOnWorker = host.RunPending();
    }).join();
    EXPECT_EQ(fromWorker, MivoHost::kErrWrongThread);
    EXPECT_EQ(ranOnWorker, 0u);

    // A menu id that was never registered and palette id -1 both find no receiver.
    EXPECT_EQ(host.ChooseMenuItem(1234, 1), MivoHost::kErrNoReceiver);
    EXPECT_EQ(host.SendPaletteMessage(-1, AddOn::kPaletteIsOpen, nullptr), MivoHost::kErrNoReceiver);
}

} // namespace
