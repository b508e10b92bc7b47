#pragma once
// Loading the panel page: a short blocking probe of the service decides between its page and the
// offline page.

struct MivoBridge;

// Loads the service page into the bridge's browser when the service answers the probe, else the
// offline page in the bridge's language (or, when that cannot be written, the service page anyway).
void LoadPanelPage(MivoBridge& bridge);
