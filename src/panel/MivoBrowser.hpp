#pragma once
// The panel's browser control: shows the service page and keeps navigation on it.

#include <cstdint>

#include "DG/Browser.hpp"

class MivoBrowser : public DG::Browser {
public:
    MivoBrowser(const DG::Panel& panel, std::int16_t itemId);
    ~MivoBrowser() override;

    bool OnBeforeNavigate(const GS::UniString& url) override;
    bool OnCertificateError(const GS::UniString& url) override;
};
