// The literals and script texts the add-on sends into the page, byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "bridge/JsonEscape.hpp"
#include "bridge/PageScripts.hpp"

namespace {

// Pins down the escaping and script texts byte for byte. E sends its input through the host string
// and back to UTF-8, so every case passes the same UniString conversion that real calls do. The
// file compares a table of cases, then every byte value at each of 17 positions against a
// one-byte-at-a-time reference. It also fixes the exact script text for each page call and checks
// that the capture script built in place equals the one built from a whole string.
std::string E(const std::string& text) {
    return EscapeJsonString(GS::UniString(text)).Utf8();
}

TEST(EscapeJsonString, EscapesExactlyTheBytesJsonRequires) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir\\", R"("C:\\dir\\")"},
        {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {std::string("\x01", 1), R"("\u0001")"},
        {"\x08", R"("\u0008")"},
        {"\x0c", R"("\u000c")"},
        {"\x1f", R"("\u001f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},                           // é stays two bytes
        {"\xe2\x80\xa8\xe2\x80\xa9", "\"\xe2\x80\xa8\xe2\x80\xa9\""}, // U+2028, U+2029 unchanged
        {"</script>&'/", R"("</script>&'/")"},
        // Escapes at every position within and across the 8-byte blocks the scanner reads.
        {"abcdefg\"", R"("abcdefg\"")"},
        {"abcdefgh\"", R"("abcdefgh\"")"},
        {"\"abcdefghijklmno\\", R"("\"abcdefghijklmno\\")"},
        {"0123456789abcde\n0123456789abcdef\t", R"("0123456789abcde\n0123456789abcdef\t")"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ~!", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ~!\""},
        // Bytes that are not UTF-8 never reach the escape: the host string holds U+FFFD for them.
        {"\xff\xfe\x80 ~!", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd ~!\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E(c.in), c.out) << "input bytes: " << c.in.size();
}

TEST(EscapeJsonString, EveryByteValueInEveryBlockPosition) {
    // Reference: the byte rule applied one byte at a time.
    auto reference = [](const std::string& in) {
        std::string out = "\"";
        for (unsigned char c : in) {
            char buf[8];
            if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '"')
                out += "\\\"";
            else if (c == '\\')
                out += "\\\\";
            else if (c < 0x20) {
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else
                out += static_cast<char>(c);
        }
        return out + "\"";
    };
    for (int value = 0; value < 256; ++value) {
        for (int pos = 0; pos < 17; ++pos) {
            // Seventeen bytes span two whole 8-byte blocks and one trailing byte, so every block
            // position and the tail are tried: 256 × 17 = 4352 inputs.
            std::string in(17, 'x');
            in[pos] = static_cast<char>(value);
            // The reference reads UniString(in).Utf8(), so a lone byte of 0x80 or above is already
            // U+FFFD on both sides; ASSERT stops at the first mismatch.
            ASSERT_EQ(E(in), reference(GS::UniString(in).Utf8())) << "byte " << value << " at " << pos;
        }
    }
}

TEST(PageScripts, ExactTexts) {
    const GS::UniString empty;
    // Every script guards its call with a typeof check, so a page without the function ignores it;
    // empty texts become "".
    EXPECT_EQ(ReceiveApiResponseScript(empty, empty).Utf8(),
              R"js(if(typeof receiveApiResponse==='function')receiveApiResponse("",""))js");
    EXPECT_EQ(
        ReceiveApiResponseScript("r-1", R"({"a":"b\n"})").Utf8(),
        R"js(if(typeof receiveApiResponse==='function')receiveApiResponse("r-1","{\"a\":\"b\\n\"}"))js");
    EXPECT_EQ(ReceiveApiErrorScript(empty, empty).Utf8(),
              R"js(if(typeof receiveApiError==='function')receiveApiError("",""))js");
    EXPECT_EQ(
        ReceiveApiErrorScript("7", "Token expired. Please log in again.").Utf8(),
        R"js(if(typeof receiveApiError==='function')receiveApiError("7","Token expired. Please log in again."))js");
    EXPECT_EQ(ReceiveCaptureScript("iVBORw0K", "image/png").Utf8(),
              R"js(if(typeof receiveCapture==='function')receiveCapture("iVBORw0K","image/png"))js");
    // An empty image yields null for both arguments whatever the MIME type; an image with an empty
    // MIME type yields "".
    EXPECT_EQ(ReceiveCaptureScript(empty, "image/png").Utf8(),
              "if(typeof receiveCapture==='function')receiveCapture(null,null)");
    EXPECT_EQ(ReceiveCaptureScript(empty, empty).Utf8(),
              "if(typeof receiveCapture==='function')receiveCapture(null,null)");
    EXPECT_EQ(ReceiveCaptureScript("x", empty).Utf8(),
              R"js(if(typeof receiveCapture==='function')receiveCapture("x",""))js");
    EXPECT_EQ(SetLanguageScript("pl").Utf8(), R"js(if(typeof setLanguage==='function')setLanguage("pl"))js");
    EXPECT_EQ(SetLanguageScript(empty).Utf8(), R"js(if(typeof setLanguage==='function')setLanguage(""))js");
    EXPECT_EQ(SetBridgeInfoScript("1.0.0").Utf8(),
              R"js(if(typeof setBridgeInfo==='function')setBridgeInfo("1.0.0"))js");
    EXPECT_EQ(SetBridgeInfoScript(empty).Utf8(),
              R"js(if(typeof setBridgeInfo==='function')setBridgeInfo(""))js");
}

// A capture written straight into its script gives the script of the text handed over whole.
TEST(PageScripts, CaptureScriptBuiltInPlaceIsTheSameText) {
    // The image holds only letters, digits, plus, slash and equals, none of which escaping
    // changes, so appending it raw gives the same text. The empty MIME type is included.
    for (const char* mimeType : {"image/png", "image/jpeg", ""}) {
        const std::string image = "iVBORw0KGgo+/AAAA==";
        std::string script = ReceiveCaptureScriptStart();
        script += image;
        EXPECT_EQ(CompleteReceiveCaptureScript(std::move(script), mimeType).Utf8(),
                  ReceiveCaptureScript(GS::UniString(image), mimeType).Utf8());
    }
}

TEST(PageScripts, LargeBodyIsEscapedWhole) {
    // 3 MiB plus 5 bytes, with a quote at offset 1,048,576 and a line feed as the last byte; the
    // expected text swaps in their escapes.
    std::string body(3 * 1024 * 1024 + 5, 'A');
    body[1024 * 1024] = '"';
    body.back() = '\n';
    const std::string script = ReceiveApiResponseScript("id", GS::UniString(body)).Utf8();
    std::string expected = body;
    expected.replace(expected.size() - 1, 1, "\\n");
    expected.replace(1024 * 1024, 1, "\\\"");
    EXPECT_EQ(script,
              "if(typeof receiveApiResponse==='function')receiveApiResponse(\"id\",\"" + expected + "\")");
}

} // namespace
