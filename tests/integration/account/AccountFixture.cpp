/*
 * Restart adds a sign-out to the base reset; OpenedUrl strips the fake opener's "[" and "]\n"
 * wrapping, or returns a marked text for anything else.
 */
#include "AccountFixture.hpp"

#include "account/TokenStore.hpp"

namespace AccountTest {

void AccountFixture::Restart() {
    StandInFixture::Restart();
    ClearToken();
}

std::string OpenedUrl(const std::string& call) {
    if (call.size() < 3 || call.front() != '[' || call.compare(call.size() - 2, 2, "]\n") != 0)
        return "<unexpected call " + call + ">";
    return call.substr(1, call.size() - 3);
}

} // namespace AccountTest
