#pragma once
// The service stand-in's control port, from a Windows test: the tests that talk to the service run
// inside service/in-service-namespace, which names the port in MIVO_SERVICE_CONTROL. Plain HTTP on
// loopback through WinHTTP, with no proxy.

#include <string>
#include <utility>
#include <vector>

namespace MivoWinTest {

struct ReceivedRequest {
    std::string method;
    std::string target;                                       // as received, unchanged
    std::vector<std::pair<std::string, std::string>> headers; // order and case as received
    std::string body;
};

class ServiceControl {
public:
    // Whether a stand-in can be steered (the test runs in the service's namespace).
    static bool Available();

    // A raw call: the status (0 when the control port did not answer) and the reply body.
    std::pair<int, std::string> Call(const std::string& method, const std::string& path,
                                     const std::string& body = std::string());

    bool Queue(const std::string& answersJson); // one answer object or an array of them
    std::vector<ReceivedRequest> Requests();
    bool Reset();
    // Approves the newest pending sign-in; the token, or empty.
    std::string Approve();
};

// The value of `name` in `headers` (first match, any case), or empty.
std::string HeaderValue(const ReceivedRequest& request, const std::string& name);

} // namespace MivoWinTest
