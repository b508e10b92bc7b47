#pragma once
// The page's requests about the view and the newest result, one bridge function each.

struct MivoBridge;

// Captures the front view and hands it to the page (receiveCapture).
void CaptureView(MivoBridge& bridge);
// Saves the newest image result through a Save dialog.
void DownloadResult(MivoBridge& bridge);
// Shows the newest image result in the preview palette.
void PreviewResult();
// Opens the newest video result (or its account page, in the bridge's language) in the system browser.
void OpenVideoExternal(MivoBridge& bridge);
