#pragma once
// What the tests of the add-on's own code against the service share: fresh data and key folders, a
// fake xdg-open first on PATH, and a private service stand-in that the add-on's client is routed to.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FakeXdgOpen.hpp"
#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"

namespace MivoTest {

class StandInFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Log lines so far without their time stamps; with a prefix, only the lines that begin with it.
    std::vector<std::string> LogLines(const std::string& prefix = std::string()) const;
    std::string LogText() const;
    // The stand-in's recorded requests whose target begins with the prefix.
    std::vector<StandInRequest> RequestsTo(const std::string& prefix);
    // Forgets the log and the stand-in's queued answers and recorded requests, between cases.
    void Restart();

    std::string DataFile(const char* name) const { return data / (std::string("Mivo/ArchiCAD/") + name); }

    TempFolder data;
    TempFolder config;
    EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    EnvGuard xdgConfig{"XDG_CONFIG_HOME", config.Path()};
    FakeXdgOpen browser;
    ServiceStandIn standIn;
};

// Value of the first header of that name (any case), or "<none>".
std::string HeaderValue(const StandInRequest& request, const std::string& name);

// Polls until the condition holds or the time is up; whether it held.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace MivoTest
