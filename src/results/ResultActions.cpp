#include "results/ResultActions.hpp"

// Interim: not built yet; the bridge functions that call these do nothing meanwhile.
void CaptureView(MivoBridge&) {}
void DownloadResult(MivoBridge&) {}
void OpenVideoExternal() {}
