#pragma once
// The record behind the page's `sketchup` object: the browser it lives in, the interface language
// and the version handed to the page. Embedded in the panel palette; lives as long as it does.

#include "GS/UniString.hpp"

class MivoBrowser;

struct MivoBridge {
    MivoBridge(MivoBrowser* browserControl, const GS::UniString& languageCode,
               const GS::UniString& addOnVersion)
        : browser(browserControl), language(languageCode), version(addOnVersion) {}

    // Builds the `sketchup` object with its ten functions and registers it with the browser, before
    // any page loads; it stays registered across reloads.
    void Register();

    MivoBrowser* browser; // not owned
    GS::UniString language;
    GS::UniString version;
};

// Switches the interface language: lower-cased, one of the four codes or nothing happens; stored in
// the bridge and the language file, and told to the page.
void ChangeLanguage(MivoBridge& bridge, const GS::UniString& requested);
