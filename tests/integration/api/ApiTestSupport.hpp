#pragma once
// What the API proxy tests share: a fresh data folder (debug log, token files) and a private stand-in,
// and one call of the proxy with everything it gives back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GS/UniString.hpp"
#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"

namespace MivoTest {

struct ProxyOutcome {
    bool ok = false;
    short status = -1;
    std::string response;
    std::string error;
};

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // MivoApiProxy::Execute with these arguments and the token.
    ProxyOutcome Execute(const std::string& endpoint, const std::string& body,
                         const std::string& method = "POST", const std::string& token = "tok-1");
    // Queues a 200 reply with this body for the next request.
    void QueueReply(const std::string& body = "{\"ok\":true}", int status = 200);
    // The one request the stand-in received (fails the test when there was not exactly one).
    StandInRequest OnlyRequest();
    // The log lines written so far, without their time stamps.
    std::vector<std::string> LogLines() const;

    std::unique_ptr<TempFolder> data_;
    std::unique_ptr<EnvGuard> dataGuard_;
    std::unique_ptr<EnvGuard> configGuard_;
    std::unique_ptr<ServiceStandIn> standIn_;
};

std::string HeaderValue(const StandInRequest& request, const std::string& name);

// The multipart pieces as the service must receive them.
std::string TextPart(const std::string& name, const std::string& value);
std::string FilePart(const std::string& name, const std::string& fileName, const std::string& type,
                     const std::string& bytes);
std::string ClosingLine();

} // namespace MivoTest
