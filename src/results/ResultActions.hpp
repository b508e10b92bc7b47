#pragma once
// The page's requests about the view and the newest result. Interim: the preview arrives with the
// preview palette; until then it does nothing.

struct MivoBridge;

// Captures the front view and hands it to the page (receiveCapture).
void CaptureView(MivoBridge& bridge);
// Saves the newest image result through a Save dialog.
void DownloadResult(MivoBridge& bridge);
// Shows the newest image result in the preview palette.
void PreviewResult();
// Opens the newest video result (or its account page, in the bridge's language) in the system browser.
void OpenVideoExternal(MivoBridge& bridge);
