#include "account/SignInUrl.hpp"

#include "net/ServiceHost.hpp"

namespace {
bool BeginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

bool IsAllowedSignInUrl(const std::string& url) {
    // The "/" right after the host keeps look-alikes such as "www.mivo.test.example.com" out.
    return BeginsWith(url, std::string("https://") + ServiceHost + "/") ||
           BeginsWith(url, std::string("https://") + ServiceHostBare + "/");
}
