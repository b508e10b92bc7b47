/*
 * A browser control that puts every navigation through the panel's navigation filter and refuses
 * any page whose certificate fails.
 */
#include "panel/MivoBrowser.hpp"

#include "panel/NavigationFilter.hpp"

MivoBrowser::MivoBrowser(const DG::Panel& panel, std::int16_t itemId) : DG::Browser(panel, itemId) {}

MivoBrowser::~MivoBrowser() = default;

bool MivoBrowser::OnBeforeNavigate(const GS::UniString& url) {
    return IsNavigationAllowed(url);
}

// An untrusted certificate never loads the page.
bool MivoBrowser::OnCertificateError(const GS::UniString&) {
    return false;
}
