#pragma once
// Handing a URL to the system's web browser.

#include <string>

namespace MivoOs {

// Asks the desktop to open the URL in the user's browser and returns at once, without waiting for
// the browser. False when the opener could not be started; whether the browser then shows the page
// is not known here. An empty URL, or one that could pass for an option, is not handed over.
bool OpenInBrowser(const std::string& url);

} // namespace MivoOs
