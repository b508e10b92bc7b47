#pragma once
// What the update tests share: a fresh data folder, a private service stand-in the add-on's client is
// routed to, a fake zenity (with a display to show it on) that answers as told and a fake xdg-open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeXdgOpen.hpp"
#include "FakeZenity.hpp"
#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"

namespace UpdateTest {

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Log lines so far without their time stamps; with a prefix, only those that begin with it.
    std::vector<std::string> LogLines(const std::string& prefix = std::string()) const;
    std::string LogText() const;
    // The version requests the stand-in received.
    std::vector<MivoTest::StandInRequest> VersionRequests();
    // The stand-in's next version reply.
    void AnswerVersion(const std::string& body, int status = 200);
    // A reply that offers this version.
    static std::string Offer(const std::string& version,
                             const std::string& url = "https://www.mivo.test/download",
                             const std::string& notes = std::string());
    // Forgets the log, the stand-in's requests and answers, and the update files.
    void Restart();

    std::string DataFile(const char* name) const { return data / (std::string("Mivo/ArchiCAD/") + name); }
    std::string Stamp() const { return MivoTest::ReadFile(DataFile("lastupdatecheck.txt")); }
    bool HasStamp() const { return MivoTest::FileExists(DataFile("lastupdatecheck.txt")); }
    std::string Skipped() const { return MivoTest::ReadFile(DataFile("skipped_version.txt")); }
    bool HasSkipped() const { return MivoTest::FileExists(DataFile("skipped_version.txt")); }

    MivoTest::TempFolder data;
    MivoTest::TempFolder config;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    MivoTest::EnvGuard xdgConfig{"XDG_CONFIG_HOME", config.Path()};
    MivoTest::EnvGuard lang{"LANG", std::string("C.UTF-8")};
    MivoTest::FakeXdgOpen browser;
    MivoTest::FakeZenity zenity;
    MivoTest::ServiceStandIn standIn;
};

// Seconds since the epoch, now.
long long Now();

} // namespace UpdateTest
