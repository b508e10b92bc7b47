#pragma once
// The exact script texts that call the page's global functions. Each call is guarded with typeof, so
// a page without the function (the offline page, a page still loading) ignores it.

#include <string>

#include "GS/UniString.hpp"

GS::UniString ReceiveApiResponseScript(const GS::UniString& requestId, const GS::UniString& body);
GS::UniString ReceiveApiErrorScript(const GS::UniString& requestId, const GS::UniString& message);
// The form without an image ("null,null") exactly when the image text is empty.
GS::UniString ReceiveCaptureScript(const GS::UniString& imageBase64, const GS::UniString& mimeType);
// The same script with an image, for a Base64 text that is written straight into it (a capture is
// several megabytes; this way it is written once): start with ReceiveCaptureScriptStart(), append
// the image's Base64 text, which goes into its string literal as it is (Base64 needs no escaping),
// and end with CompleteReceiveCaptureScript.
std::string ReceiveCaptureScriptStart();
GS::UniString CompleteReceiveCaptureScript(std::string&& scriptWithImage, const GS::UniString& mimeType);
GS::UniString SetLanguageScript(const GS::UniString& language);
GS::UniString SetBridgeInfoScript(const GS::UniString& version);
