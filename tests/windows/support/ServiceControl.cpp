#include "ServiceControl.hpp"

#include <windows.h>

#include <winhttp.h>

#include <cstdlib>

#include <rapidjson/document.h>

#include "WindowsTestSupport.hpp"

namespace MivoWinTest {

namespace {

// Closes its WinHTTP handle when it goes out of scope. In Call the three are declared session,
// connection, request, so they close in reverse order, each child before the handle it was opened
// from.
struct Handle {
    HINTERNET h = nullptr;
    ~Handle() {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
};

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end()); // ASCII only here
}

// Decodes standard Base64 by shifting six bits per character into bits and emitting a byte
// whenever eight are pending; for example "TQ==" gives 19 then 16, bits becomes 19<<6|16 = 1232
// with 12 pending, and 1232>>4 yields 77, "M". The first '=' ends the input, and a character
// outside the alphabet returns false with out holding the bytes decoded so far.
bool DecodeBase64(const std::string& text, std::string& out) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    unsigned bits = 0;
    int pending = 0;
    for (char c : text) {
        if (c == '=') break;
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) return false;
        bits = (bits << 6) | static_cast<unsigned>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out += static_cast<char>((bits >> pending) & 0xFF);
        }
    }
    return true;
}

// Returns the named string member, or empty when it is absent or not a string; the length is
// passed so embedded NUL characters survive.
std::string StringMember(const rapidjson::Value& v, const char* name) {
    const auto it = v.FindMember(name);
    return it != v.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

} // namespace

bool ServiceControl::Available() {
    return !GetEnv("MIVO_SERVICE_CONTROL").empty();
}

std::pair<int, std::string> ServiceControl::Call(const std::string& method, const std::string& path,
                                                 const std::string& body) {
    // MIVO_SERVICE_CONTROL is "http://127.0.0.1:PORT".
    const std::string address = GetEnv("MIVO_SERVICE_CONTROL");
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos) return {0, ""};
    const auto port = static_cast<INTERNET_PORT>(std::atoi(address.c_str() + colon + 1));

    Handle session, connection, request;
    session.h = WinHttpOpen(L"mivo-test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    if (session.h == nullptr) return {0, ""};
    connection.h = WinHttpConnect(session.h, L"127.0.0.1", port, 0);
    if (connection.h == nullptr) return {0, ""};
    request.h = WinHttpOpenRequest(connection.h, Wide(method).c_str(), Wide(path).c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (request.h == nullptr) return {0, ""};
    // With a body, the header string is given length -1 so WinHTTP treats it as NUL-terminated,
    // and the whole body goes out as the request's optional data in a single send.
    const wchar_t* headers =
        body.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : L"Content-Type: application/json\r\n";
    if (!WinHttpSendRequest(request.h, headers, body.empty() ? 0 : static_cast<DWORD>(-1L),
                            body.empty() ? nullptr : const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) ||
        !WinHttpReceiveResponse(request.h, nullptr))
        return {0, ""};
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    std::string reply;
    char buffer[65536];
    DWORD got = 0;
    // Reads until WinHTTP reports zero bytes or a read fails, so the reply holds the body received
    // up to that point.
    while (WinHttpReadData(request.h, buffer, sizeof buffer, &got) && got > 0)
        reply.append(buffer, got);
    return {static_cast<int>(status), reply};
}

bool ServiceControl::Queue(const std::string& answersJson) {
    return Call("POST", "/control/answers", answersJson).first == 200;
}

bool ServiceControl::Reset() {
    return Call("POST", "/control/reset", "{}").first == 200;
}

// Lists the requests the service recorded; an empty vector means a failed call, a non-array reply,
// or no requests. Entries that are not objects are skipped, header entries count only as
// two-string arrays, and the body arrives Base64 encoded.
std::vector<ReceivedRequest> ServiceControl::Requests() {
    std::vector<ReceivedRequest> requests;
    const auto reply = Call("GET", "/control/requests");
    rapidjson::Document doc;
    doc.Parse(reply.second.c_str(), reply.second.size());
    if (reply.first != 200 || doc.HasParseError() || !doc.IsArray()) return requests;
    for (const auto& item : doc.GetArray()) {
        if (!item.IsObject()) continue;
        ReceivedRequest r;
        r.method = StringMember(item, "method");
        r.target = StringMember(item, "target");
        const auto headers = item.FindMember("headers");
        if (headers != item.MemberEnd() && headers->value.IsArray())
            for (const auto& pair : headers->value.GetArray())
                if (pair.IsArray() && pair.Size() == 2 && pair[0].IsString() && pair[1].IsString())
                    r.headers.emplace_back(pair[0].GetString(), pair[1].GetString());
        DecodeBase64(StringMember(item, "body"), r.body);
        requests.push_back(std::move(r));
    }
    return requests;
}

// Returns the token member of a JSON object reply, or empty on a non-200 status, a parse failure
// or a missing token.
std::string ServiceControl::Approve() {
    const auto reply = Call("POST", "/control/approve", "{}");
    rapidjson::Document doc;
    doc.Parse(reply.second.c_str(), reply.second.size());
    if (reply.first != 200 || doc.HasParseError() || !doc.IsObject()) return std::string();
    return StringMember(doc, "token");
}

// Comparing sizes first lets names of different length skip _stricmp, which ignores ASCII case.
std::string HeaderValue(const ReceivedRequest& request, const std::string& name) {
    for (const auto& header : request.headers)
        if (header.first.size() == name.size() && _stricmp(header.first.c_str(), name.c_str()) == 0)
            return header.second;
    return std::string();
}

} // namespace MivoWinTest
