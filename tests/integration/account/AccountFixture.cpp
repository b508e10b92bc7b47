#include "AccountFixture.hpp"

#include <cstdio>
#include <sstream>
#include <strings.h>

#include "account/TokenStore.hpp"
#include "storage/DebugLog.hpp"

namespace AccountTest {

void AccountFixture::SetUp() {
    ASSERT_TRUE(standIn.Started()) << standIn.Error();
}

std::vector<std::string> AccountFixture::LogLines(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    for (std::string line; std::getline(in, line);) {
        const auto close = line.find("] ");
        if (line.empty() || line[0] != '[' || close == std::string::npos) {
            lines.push_back("<malformed> " + line);
            continue;
        }
        std::string message = line.substr(close + 2);
        if (message.compare(0, prefix.size(), prefix) == 0) lines.push_back(std::move(message));
    }
    return lines;
}

std::string AccountFixture::LogText() const {
    return MivoTest::ReadFile(DebugLogPath());
}

void AccountFixture::Restart() {
    std::remove(DebugLogPath().c_str());
    ClearToken();
    standIn.ClearAnswers();
    standIn.ClearRequests();
}

std::vector<MivoTest::StandInRequest> AccountFixture::RequestsTo(const std::string& prefix) {
    std::vector<MivoTest::StandInRequest> matching;
    for (MivoTest::StandInRequest& request : standIn.Requests())
        if (request.target.compare(0, prefix.size(), prefix) == 0) matching.push_back(std::move(request));
    return matching;
}

std::string HeaderValue(const MivoTest::StandInRequest& request, const std::string& name) {
    for (const auto& header : request.headers)
        if (::strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
    return "<none>";
}

std::string OpenedUrl(const std::string& call) {
    if (call.size() < 3 || call.front() != '[' || call.compare(call.size() - 2, 2, "]\n") != 0)
        return "<unexpected call " + call + ">";
    return call.substr(1, call.size() - 3);
}

} // namespace AccountTest
