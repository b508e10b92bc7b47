#pragma once
// What the account tests share: a fresh data folder and key folder, a fake browser opener on PATH
// and a private service stand-in that the add-on's client is routed to.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "FakeXdgOpen.hpp"
#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"

namespace AccountTest {

class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Log lines so far without their time stamps; with a prefix, only the lines that begin with it.
    std::vector<std::string> LogLines(const std::string& prefix = std::string()) const;
    std::string LogText() const;
    // Forgets the log, queued answers and recorded requests, and signs out, between cases.
    void Restart();
    // The stand-in's recorded requests whose target begins with the prefix.
    std::vector<MivoTest::StandInRequest> RequestsTo(const std::string& prefix);

    std::string DataFile(const char* name) const { return data / (std::string("Mivo/ArchiCAD/") + name); }

    MivoTest::TempFolder data;
    MivoTest::TempFolder config;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    MivoTest::EnvGuard xdgConfig{"XDG_CONFIG_HOME", config.Path()};
    MivoTest::FakeXdgOpen browser;
    MivoTest::ServiceStandIn standIn;
};

// Value of the first header of that name (any case), or "<none>".
std::string HeaderValue(const MivoTest::StandInRequest& request, const std::string& name);

// The URL a recorded opener call received ("[url]\n" as the fake writes it).
std::string OpenedUrl(const std::string& call);

// Polls until the condition holds or the time is up; whether it held.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace AccountTest
