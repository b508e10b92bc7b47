#pragma once
// The add-on's calls into the panel page, run in the bridge's browser control. Main thread only;
// nothing is reported back (a page without the function ignores the call).

#include <string>

#include "GS/UniString.hpp"

struct MivoBridge;

void CallReceiveApiResponse(MivoBridge& bridge, const GS::UniString& requestId, const GS::UniString& body);
void CallReceiveApiError(MivoBridge& bridge, const GS::UniString& requestId, const GS::UniString& message);
void CallReceiveCapture(MivoBridge& bridge, const GS::UniString& imageBase64, const GS::UniString& mimeType);
// The same call with an image whose Base64 text was appended to ReceiveCaptureScriptStart()
// (PageScripts.hpp), so that the text is not copied again.
void CallReceiveCaptureInPlace(MivoBridge& bridge, std::string&& scriptWithImage,
                               const GS::UniString& mimeType);
void CallSetLanguage(MivoBridge& bridge, const GS::UniString& language);
void CallSetBridgeInfo(MivoBridge& bridge, const GS::UniString& version);
