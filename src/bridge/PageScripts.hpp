#pragma once
// The exact script texts that call the page's global functions. Each call is guarded with typeof, so
// a page without the function (the offline page, a page still loading) ignores it.

#include "GS/UniString.hpp"

GS::UniString ReceiveApiResponseScript(const GS::UniString& requestId, const GS::UniString& body);
// The same text, built inside the body's own buffer when it has room (a reply of megabytes is then not
// copied into new memory); the body is used up.
GS::UniString ReceiveApiResponseScript(const GS::UniString& requestId, GS::UniString&& body);
GS::UniString ReceiveApiErrorScript(const GS::UniString& requestId, const GS::UniString& message);
// The form without an image ("null,null") exactly when the image text is empty.
GS::UniString ReceiveCaptureScript(const GS::UniString& imageBase64, const GS::UniString& mimeType);
GS::UniString SetLanguageScript(const GS::UniString& language);
GS::UniString SetBridgeInfoScript(const GS::UniString& version);
