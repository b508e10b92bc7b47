#pragma once
// The script every headless page starts with: what pages commonly expect and a bare engine lacks
// (window, console, timers, location, a document of inert elements, storage, atob/btoa).

namespace DG::Headless {

// A function expression taking (natives, pageUrl, pageTitle) and answering an object with
// fireTimer(id) and fireLoad(). `natives` supplies console(level, text), navigate(url),
// armTimer(id, ms) and openWindow(url).
const char* PagePreludeSource();

} // namespace DG::Headless
