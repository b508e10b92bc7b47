#include "UpdateFixture.hpp"

#include <cstdio>
#include <ctime>

#include "storage/DataFolder.hpp"

namespace UpdateTest {

namespace {
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else
            out += c;
    }
    return out + "\"";
}
} // namespace

void UpdateFixture::SetUp() {
    StandInFixture::SetUp();
    if (HasFatalFailure()) return;
    EnsureDataFolder(); // the menu command's log line has made it by the time the check runs
}

void UpdateFixture::AnswerVersion(const std::string& body, int status) {
    // The body as a JSON text rather than Base64: a 50 MB reply is then quick for the stand-in to take.
    const std::string answer =
        "{\"path\":\"/api/plugin/version\",\"status\":" + std::to_string(status) +
        ",\"headers\":[[\"Content-Type\",\"application/json\"]],\"body\":" + JsonText(body) + "}";
    const std::pair<int, std::string> reply = standIn.Control("POST", "/control/answers", answer);
    ASSERT_EQ(reply.first, 200) << reply.second;
}

std::string UpdateFixture::Offer(const std::string& version, const std::string& url,
                                 const std::string& notes) {
    return "{\"update_available\":true,\"version\":" + JsonText(version) +
           ",\"download_url\":" + JsonText(url) + ",\"release_notes\":" + JsonText(notes) + "}";
}

void UpdateFixture::Restart() {
    StandInFixture::Restart();
    std::remove(DataFile("lastupdatecheck.txt").c_str());
    std::remove(DataFile("skipped_version.txt").c_str());
}

long long Now() {
    return static_cast<long long>(std::time(nullptr));
}

} // namespace UpdateTest
