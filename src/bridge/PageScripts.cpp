/*
 * Builds the script texts, each a typeof-guarded call of a page function with JSON string literal
 * arguments. GuardedCall sizes one buffer for all arguments. The rvalue response form writes the
 * body's literal inside the body's own buffer, and copies only when that buffer's capacity is too
 * small.
 */
#include "bridge/PageScripts.hpp"

#include <initializer_list>
#include <string>
#include <utility>

#include "bridge/JsonEscape.hpp"

namespace {

// "if(typeof f==='function')f(": a page without the function ignores the call.
std::string GuardedCallStart(const std::string& function) {
    return "if(typeof " + function + "==='function')" + function + "(";
}

// The guarded call with the literals joined by "," and a closing ")", built in one buffer so that a
// multi-megabyte argument is copied once.
GS::UniString GuardedCall(const char* function, std::initializer_list<const GS::UniString*> args) {
    const std::string name(function);
    // An estimate, not a bound. Take "setLanguage" with "en": 40+22+2+3=67 bytes reserved for a
    // 52-byte script. Escapes beyond the reserve make the string grow.
    std::size_t size = 40 + 2 * name.size();
    for (const GS::UniString* arg : args)
        size += arg->GetByteLength() + 3;
    std::string script;
    script.reserve(size);
    script += GuardedCallStart(name);
    bool first = true;
    for (const GS::UniString* arg : args) {
        if (!first) script += ',';
        first = false;
        AppendJsonStringLiteral(script, arg->Utf8());
    }
    script += ')';
    return GS::UniString(std::move(script));
}

} // namespace

GS::UniString ReceiveApiResponseScript(const GS::UniString& requestId, const GS::UniString& body) {
    return GuardedCall("receiveApiResponse", {&requestId, &body});
}

GS::UniString ReceiveApiResponseScript(const GS::UniString& requestId, GS::UniString&& body) {
    // Spells out the same text as GuardedCallStart, so both overloads produce identical scripts.
    std::string prefix = "if(typeof receiveApiResponse==='function')receiveApiResponse(";
    AppendJsonStringLiteral(prefix, requestId.Utf8());
    prefix += ',';
    std::string text = body.ReleaseUtf8();
    if (WrapJsonStringLiteralInPlace(text, prefix, ")")) return GS::UniString(std::move(text));
    // A false return leaves `text` unchanged, so the copying path escapes it instead.
    const GS::UniString whole(std::move(text));
    return ReceiveApiResponseScript(requestId, whole);
}

GS::UniString ReceiveApiErrorScript(const GS::UniString& requestId, const GS::UniString& message) {
    return GuardedCall("receiveApiError", {&requestId, &message});
}

GS::UniString ReceiveCaptureScript(const GS::UniString& imageBase64, const GS::UniString& mimeType) {
    // An empty image yields null for both arguments, so the mime type is dropped too.
    if (imageBase64.IsEmpty()) return GS::UniString(GuardedCallStart("receiveCapture") + "null,null)");
    return GuardedCall("receiveCapture", {&imageBase64, &mimeType});
}

std::string ReceiveCaptureScriptStart() {
    return GuardedCallStart("receiveCapture") + '"';
}

GS::UniString CompleteReceiveCaptureScript(std::string&& scriptWithImage, const GS::UniString& mimeType) {
    std::string script = std::move(scriptWithImage);
    script += "\",";
    AppendJsonStringLiteral(script, mimeType.Utf8());
    script += ')';
    return GS::UniString(std::move(script));
}

GS::UniString SetLanguageScript(const GS::UniString& language) {
    return GuardedCall("setLanguage", {&language});
}

GS::UniString SetBridgeInfoScript(const GS::UniString& version) {
    return GuardedCall("setBridgeInfo", {&version});
}
