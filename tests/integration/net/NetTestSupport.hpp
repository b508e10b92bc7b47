#pragma once
// What the network tests share: a fresh data folder for the debug log and a private stand-in.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"

namespace MivoTest {

class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log lines written so far, without their time stamps.
    std::vector<std::string> LogLines() const;
    std::string LogText() const;

    std::unique_ptr<TempFolder> data_;
    std::unique_ptr<EnvGuard> dataGuard_;
    std::unique_ptr<ServiceStandIn> standIn_;
};

// Value of the first header of that name (exact case), or "<none>".
std::string HeaderValue(const StandInRequest& request, const std::string& name);

} // namespace MivoTest
