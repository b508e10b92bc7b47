#include "account/TokenStore.hpp"

// Interim: the protected token store arrives with the account work; until then nobody is signed in.
GS::UniString LoadToken() {
    return GS::UniString();
}

bool IsLoggedIn() {
    return !LoadToken().IsEmpty();
}
