#pragma once
// What the account tests share: the stand-in fixture (fresh data and key folders, a fake browser
// opener on PATH, a private service stand-in) and a sign-out between cases.

#include <string>

#include "StandInFixture.hpp"

namespace AccountTest {

using MivoTest::HeaderValue;
using MivoTest::WaitFor;

class AccountFixture : public MivoTest::StandInFixture {
protected:
    // Forgets the log, queued answers and recorded requests, and signs out, between cases.
    void Restart();
};

// The URL a recorded opener call received ("[url]\n" as the fake writes it).
std::string OpenedUrl(const std::string& call);

} // namespace AccountTest
