#include "account/DeviceLogin.hpp"

std::atomic<bool> LoginInProgress{false};

// Interim: the sign-in flow arrives with the account work.
bool RunDeviceLogin() {
    return false;
}
