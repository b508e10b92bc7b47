// Starting the sign-in thread when the system will not give the process another thread.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TestSupport.hpp"
#include "account/DeviceLogin.hpp"
#include "storage/DebugLog.hpp"

namespace {

constexpr std::size_t kHeadroomBytes = 2 * 1024 * 1024;

// The process's address space now, in bytes.
std::size_t AddressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// What the child reports in its exit code.
enum Finding { kStarted = 1, kStillInProgress = 2, kNotLogged = 4, kNoLimit = 8, kEscaped = 16 };

// In a child process, with an address-space limit that leaves room for small allocations but not for
// a thread's stack, so that creating the thread really fails.
int StartWithoutRoomForAThread() {
    // New threads get a stack larger than any the C library keeps from threads that ended, so theirs
    // must be mapped anew, which the limit then refuses.
    pthread_attr_t defaults;
    std::size_t stackBytes = 0;
    if (::pthread_getattr_default_np(&defaults) != 0) return kNoLimit;
    ::pthread_attr_getstacksize(&defaults, &stackBytes);
    ::pthread_attr_setstacksize(&defaults, 2 * stackBytes);
    const int setDefault = ::pthread_setattr_default_np(&defaults);
    ::pthread_attr_destroy(&defaults);
    if (setDefault != 0) return kNoLimit;

    struct rlimit old {};
    if (::getrlimit(RLIMIT_AS, &old) != 0) return kNoLimit;
    struct rlimit tight = old;
    tight.rlim_cur = AddressSpaceBytes() + kHeadroomBytes;
    if (::setrlimit(RLIMIT_AS, &tight) != 0) return kNoLimit;
    const bool started = StartDeviceLogin();
    ::setrlimit(RLIMIT_AS, &old);

    int findings = 0;
    if (started) findings |= kStarted;
    if (LoginInProgress.load()) findings |= kStillInProgress;
    if (MivoTest::ReadFile(DebugLogPath()).find("] Login: no thread: ") == std::string::npos)
        findings |= kNotLogged;
    return findings;
}

TEST(DeviceLoginStart, ThreadThatCannotStartIsLoggedAndLeavesNoFlowMarkedAsRunning) {
    pthread_attr_t defaults;
    std::size_t stackBytes = 0;
    ASSERT_EQ(::pthread_getattr_default_np(&defaults), 0);
    ::pthread_attr_getstacksize(&defaults, &stackBytes);
    ::pthread_attr_destroy(&defaults);
    if (stackBytes <= 2 * kHeadroomBytes) GTEST_SKIP() << "thread stacks too small to be refused by a limit";

    MivoTest::TempFolder data;
    MivoTest::EnvGuard localAppData("LOCALAPPDATA", data.Path());
    DebugLog("before"); // the folder and the log exist before the limit is set
    ASSERT_FALSE(LoginInProgress.load());

    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int findings = kEscaped;
        try {
            findings = StartWithoutRoomForAThread();
        } catch (...) {
        }
        ::_exit(findings);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died (signal " << WTERMSIG(status) << ")";
    const int findings = WEXITSTATUS(status);
    ASSERT_EQ(findings & kNoLimit, 0) << "no address-space limit or stack size could be set";
    ASSERT_EQ(findings & kEscaped, 0) << "the failure escaped as an exception (into the host's menu call)";
    EXPECT_EQ(findings & kStarted, 0) << "a thread started all the same: the limit did not bite";
    EXPECT_EQ(findings & kStillInProgress, 0) << "LoginInProgress stayed set";
    EXPECT_EQ(findings & kNotLogged, 0) << "no 'Login: no thread: ' line";
}

} // namespace
