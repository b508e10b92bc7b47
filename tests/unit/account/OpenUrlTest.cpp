// Opening a URL in the browser: the opener gets the URL as one argument, no shell, and is reaped.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "FakeXdgOpen.hpp"
#include "os/OpenUrl.hpp"

namespace {

// Children of this process, and how many of them are zombies.
std::pair<int, int> ChildrenAndZombies() {
    int children = 0;
    int zombies = 0;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read from the last ")".
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size()) continue;
        const char state = line[close + 2];
        const std::string rest = line.substr(close + 4);
        if (rest.substr(0, rest.find(' ')) != self) continue;
        ++children;
        if (state == 'Z') ++zombies;
    }
    if (proc) ::closedir(proc);
    return {children, zombies};
}

// Waits until every child of this process has ended and been reaped by someone else.
bool WaitForNoChildren(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (ChildrenAndZombies().first != 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(OpenInBrowser, HandsTheUrlOverAsOneArgumentAndLeavesNoZombie) {
    MivoTest::FakeXdgOpen browser;
    const std::string urls[] = {
        "https://www.mivo.test/device?request=a b&c=d",
        "https://www.mivo.test/x?q=$(touch /tmp/never);`id`|\"'*",
        "https://www.mivo.test/zażółć",
    };
    for (const std::string& url : urls)
        EXPECT_TRUE(MivoOs::OpenInBrowser(url)) << url;
    std::vector<std::string> calls = browser.WaitForCalls(3);
    std::sort(calls.begin(), calls.end());
    std::vector<std::string> expected;
    for (const std::string& url : urls)
        expected.push_back("[" + url + "]\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);

    // The openers have ended and were reaped without anyone waiting for them here.
    EXPECT_TRUE(WaitForNoChildren(std::chrono::seconds(10)));
    EXPECT_EQ(ChildrenAndZombies(), std::make_pair(0, 0));
}

TEST(OpenInBrowser, DoesNotWaitForTheOpener) {
    MivoTest::TempFolder bin;
    const std::string script = bin / "xdg-open";
    MivoTest::WriteFile(script, "#!/bin/sh\nsleep 2\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    MivoTest::EnvGuard path("PATH", bin.Path() + ":/usr/bin:/bin");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(MivoOs::OpenInBrowser("https://www.mivo.test/"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Nothing is left running, and no zombie, once the slow opener has ended.
    EXPECT_TRUE(WaitForNoChildren(std::chrono::seconds(10)));
}

TEST(OpenInBrowser, RefusesWhatCannotBeOpenedSafely) {
    MivoTest::FakeXdgOpen browser;
    EXPECT_FALSE(MivoOs::OpenInBrowser(""));
    EXPECT_FALSE(MivoOs::OpenInBrowser("--help"));
    EXPECT_FALSE(MivoOs::OpenInBrowser("-x https://www.mivo.test/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(browser.Calls().empty());

    MivoTest::TempFolder empty;
    MivoTest::EnvGuard path("PATH", empty.Path());
    EXPECT_FALSE(MivoOs::OpenInBrowser("https://www.mivo.test/")) << "no opener on PATH";
}

} // namespace
