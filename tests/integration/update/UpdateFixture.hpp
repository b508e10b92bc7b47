#pragma once
// What the update tests share: the stand-in fixture (a fresh data folder, a private service stand-in
// the add-on's client is routed to, a fake xdg-open), and a fake zenity (with a display to show it
// on) that answers as told.

#include <string>
#include <vector>

#include "FakeZenity.hpp"
#include "StandInFixture.hpp"

namespace UpdateTest {

using MivoTest::HeaderValue;
using MivoTest::WaitFor;

class UpdateFixture : public MivoTest::StandInFixture {
protected:
    void SetUp() override;

    // The version requests the stand-in received.
    std::vector<MivoTest::StandInRequest> VersionRequests() { return RequestsTo("/api/plugin/version"); }
    // The stand-in's next version reply.
    void AnswerVersion(const std::string& body, int status = 200);
    // A reply that offers this version.
    static std::string Offer(const std::string& version,
                             const std::string& url = "https://www.mivo.test/download",
                             const std::string& notes = std::string());
    // Forgets the log, the stand-in's requests and answers, and the update files.
    void Restart();

    std::string Stamp() const { return MivoTest::ReadFile(DataFile("lastupdatecheck.txt")); }
    bool HasStamp() const { return MivoTest::FileExists(DataFile("lastupdatecheck.txt")); }
    std::string Skipped() const { return MivoTest::ReadFile(DataFile("skipped_version.txt")); }
    bool HasSkipped() const { return MivoTest::FileExists(DataFile("skipped_version.txt")); }

    MivoTest::EnvGuard lang{"LANG", std::string("C.UTF-8")};
    MivoTest::FakeZenity zenity;
};

// Seconds since the epoch, now.
long long Now();

} // namespace UpdateTest
