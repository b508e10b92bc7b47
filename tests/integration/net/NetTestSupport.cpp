/*
 * Sets up and tears down each network test's data folder, LOCALAPPDATA override and standIn_, and
 * reads the debug log back so tests can assert on it.
 */
#include "NetTestSupport.hpp"

#include <sstream>

#include "storage/DebugLog.hpp"

namespace MivoTest {

void NetTest::SetUp() {
    data_ = std::make_unique<TempFolder>();
    dataGuard_ = std::make_unique<EnvGuard>("LOCALAPPDATA", data_->Path());
    standIn_ = std::make_unique<ServiceStandIn>();
    ASSERT_TRUE(standIn_->Started()) << standIn_->Error();
}

// Released in reverse order of SetUp: standIn_ before the environment guard, and the guard before
// the folder it names.
void NetTest::TearDown() {
    standIn_.reset();
    dataGuard_.reset();
    data_.reset();
}

std::string NetTest::LogText() const {
    return ReadFile(DebugLogPath());
}

std::vector<std::string> NetTest::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    for (std::string line; std::getline(in, line);) {
        // Drops everything through the first "] ", e.g. "[t] http: status=200" gives "http:
        // status=200"; a line without it is kept whole.
        const size_t close = line.find("] ");
        lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return lines;
}

std::string HeaderValue(const StandInRequest& request, const std::string& name) {
    for (const auto& h : request.headers)
        if (h.first == name) return h.second;
    return "<none>";
}

} // namespace MivoTest
