#include "StandInFixture.hpp"

#include <cstdio>
#include <strings.h>

#include "storage/DebugLog.hpp"

namespace MivoTest {

void StandInFixture::SetUp() {
    ASSERT_TRUE(standIn.Started()) << standIn.Error();
}

std::vector<std::string> StandInFixture::LogLines(const std::string& prefix) const {
    return LogMessages(LogText(), prefix);
}

std::string StandInFixture::LogText() const {
    return ReadFile(DebugLogPath());
}

std::vector<StandInRequest> StandInFixture::RequestsTo(const std::string& prefix) {
    std::vector<StandInRequest> matching;
    for (StandInRequest& request : standIn.Requests())
        if (request.target.compare(0, prefix.size(), prefix) == 0) matching.push_back(std::move(request));
    return matching;
}

void StandInFixture::Restart() {
    std::remove(DebugLogPath().c_str());
    standIn.ClearAnswers();
    standIn.ClearRequests();
}

std::string HeaderValue(const StandInRequest& request, const std::string& name) {
    for (const auto& header : request.headers)
        if (::strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
    return "<none>";
}

} // namespace MivoTest
