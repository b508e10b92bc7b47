// Reading the page's parameters: which fields steer the upload, how values become text, which names
// pass, and how MIME types are cleaned.

#include <gtest/gtest.h>

#include <string>

#include "GS/ObjectState.hpp"
#include "api/ApiProxy.hpp"
#include "api/FormFields.hpp"
#include "api/Multipart.hpp"
#include "JSON/Conversion.hpp"

namespace {

// Parses the JSON into a fresh record and runs CollectFormFields on an empty set. A parse failure
// is only an EXPECT, reported with the JSON, so the test goes on with whatever record the
// converter left.
FormFieldSet Collect(const char* json) {
    GS::ObjectState parameters;
    EXPECT_EQ(JSON::kNoError, JSON::ConvertToObjectState(json, parameters)) << json;
    FormFieldSet set;
    CollectFormFields(set, parameters);
    return set;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The cases show a match on the start of the text, not on the whole path. "/api/generateXYZ",
// "/api/video?x=1" and "/api/credits/history" pass. Changed case, a missing or preceded slash, the
// bare "/api/" and "/api/plugin/auth/init" fail.
TEST(AllowedEndpoint, PrefixesOnlyExactAndCaseSensitive) {
    const struct {
        const char* endpoint;
        bool allowed;
    } cases[] = {
        {"/api/generate", true},
        {"/api/edit", true},
        {"/api/video", true},
        {"/api/upscale", true},
        {"/api/credits", true},
        {"/api/credits/history", true},
        {"/api/generateXYZ", true},
        {"/api/video?x=1", true},
        {"/API/generate", false},
        {"/api/Generate", false},
        {"api/generate", false},
        {"/api/plugin/auth/init", false},
        {"", false},
        {"/api/", false},
        {" /api/generate", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.allowed, IsAllowedEndpoint(c.endpoint)) << c.endpoint;
}

// Exactly 64 bytes is the longest name that passes. The bad list covers a hyphen, space, dot,
// slash, non-ASCII bytes, a quote and CR/LF, which leaves only ASCII letters, digits and
// underscore.
TEST(FieldNames, LettersDigitsUnderscoreOneTo64Bytes) {
    EXPECT_TRUE(IsValidFieldName("a"));
    EXPECT_TRUE(IsValidFieldName("prompt_2_X"));
    EXPECT_TRUE(IsValidFieldName(std::string(64, 'x')));
    EXPECT_FALSE(IsValidFieldName(std::string(65, 'x')));
    EXPECT_FALSE(IsValidFieldName(""));
    for (const char* bad : {"my-field", "a b", "a.b", "a/b", "na\xC3\xAFve", "x\"y", "x\r\ny"})
        EXPECT_FALSE(IsValidFieldName(bad)) << bad;
}

// A type passes unchanged, case included, only as a non-empty part, one slash and another
// non-empty part, with no space, semicolon, second slash or line break; anything else becomes
// "image/jpeg".
TEST(MimeTypes, NormalisedOrReplacedByJpeg) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"image/png", "image/png"},
        {"image/PNG", "image/PNG"},
        {"IMAGE/WEBP", "IMAGE/WEBP"},
        {"image/svg+xml", "image/svg+xml"},
        {"application/vnd.a-b_c", "application/vnd.a-b_c"},
        {"", "image/jpeg"},
        {"png", "image/jpeg"},
        {"/png", "image/jpeg"},
        {"image/", "image/jpeg"},
        {"image/png; charset=x", "image/jpeg"},
        {"image/png;x", "image/jpeg"},
        {"image/png/x", "image/jpeg"},
        {"image /png", "image/jpeg"},
        {"image/png\r\nX-Evil: 1", "image/jpeg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, NormalizeMimeType(c.in)) << c.in;
    // The extension lookup is case-sensitive: "image/PNG" survives normalisation yet gets ".jpg",
    // the same default as an unlisted type such as "image/gif".
    EXPECT_EQ(".png", ExtensionForMimeType("image/png"));
    EXPECT_EQ(".webp", ExtensionForMimeType("image/webp"));
    EXPECT_EQ(".jpg", ExtensionForMimeType("image/PNG"));
    EXPECT_EQ(".jpg", ExtensionForMimeType("image/gif"));
}

// Integers print in decimal over the whole 64-bit range, and doubles in fixed notation with six
// decimals ("2.500000"). Booleans print as words and strings as their UTF-8. Null, lists, objects
// and missing names give empty text.
TEST(FieldValues, TextOfEachKind) {
    GS::ObjectState p;
    ASSERT_EQ(JSON::kNoError, JSON::ConvertToObjectState(
                                  "{\"u\":42,\"i\":-7,\"d\":2.5,\"t\":true,\"f\":false,\"s\":\"h\xC3\xA9\","
                                  "\"n\":null,\"l\":[1],\"o\":{\"a\":1},\"big\":18446744073709551615,"
                                  "\"huge\":1e300}",
                                  p));
    // The lowest 64-bit value is written as -9223372036854775807LL - 1 because 9223372036854775808
    // does not fit in long long, so negating that literal would not give an int64.
    p.Add("neg", std::int64_t(-9223372036854775807LL - 1));
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"u", "42"},
        {"i", "-7"},
        {"d", "2.500000"},
        {"t", "true"},
        {"f", "false"},
        {"s", "h\xC3\xA9"},
        {"n", ""},
        {"l", ""},
        {"o", ""},
        {"missing", ""},
        {"big", "18446744073709551615"},
        {"neg", "-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FieldValueToText(p, c.name).Utf8()) << c.name;
    // Fixed notation does not shorten 1e300: "1" and 300 zeros make 301 digits, and ".000000"
    // brings the text to 308 characters.
    const std::string huge = FieldValueToText(p, "huge").Utf8();
    EXPECT_EQ(301u + 7u, huge.size());
    EXPECT_EQ(".000000", huge.substr(huge.size() - 7));
}

// The underscore names steer the upload and are kept out of textFields. The plain names stay there
// in document order, with their values as text, so "n":3 becomes "3".
TEST(CollectFields, SpecialFieldsAreSortedOutAndNeverTextParts) {
    const FormFieldSet set =
        Collect("{\"prompt\":\"p\",\"_capturedImageBase64\":false,\"_sendAsFormData\":false,"
                "\"_imageData\":\"QUJD\",\"_imageMimeType\":\"image/webp\",\"n\":3,"
                "\"_fileField_ref\":\"RA==\",\"_fileType_ref\":\"image/png\","
                "\"_fileType_other\":\"bad type\"}");
    // Both flags are true although the JSON gives false, because the presence of the name is what
    // sets them.
    EXPECT_TRUE(set.captureFlag);
    EXPECT_TRUE(set.formDataFlag);
    EXPECT_EQ("QUJD", set.imageData);
    EXPECT_EQ("image/webp", set.imageMimeType);
    EXPECT_EQ((Pairs{{"prompt", "p"}, {"n", "3"}}), set.textFields);
    EXPECT_EQ((Pairs{{"ref", "RA=="}}), set.fileFields);
    // A type is kept for "other" even with no file field of that name, and "bad type" is
    // normalised to the default.
    EXPECT_EQ((Pairs{{"ref", "image/png"}, {"other", "image/jpeg"}}), set.fileTypes);
    EXPECT_TRUE(set.invalidFieldName.IsEmpty());
}

// Without any underscore field both flags stay false, the image is empty and its type is the JPEG
// default.
TEST(CollectFields, DefaultsWithoutSpecialFields) {
    const FormFieldSet set = Collect("{\"prompt\":\"p\"}");
    EXPECT_FALSE(set.captureFlag);
    EXPECT_FALSE(set.formDataFlag);
    EXPECT_EQ("", set.imageData);
    EXPECT_EQ("image/jpeg", set.imageMimeType);
}

// Only the first bad name is kept: in the second case "d-e" is ignored. For "_fileField_" the
// suffix is what is checked, so 65 a's fail the 64-byte limit. "_capturedImageBase64X" is no
// special name and counts as a plain valid one.
TEST(CollectFields, FirstInvalidNameIsRecordedFileFieldsBySuffix) {
    const struct {
        const char* json;
        const char* invalid;
    } cases[] = {
        {"{\"my-field\":1}", "my-field"},
        {"{\"a\":1,\"b c\":2,\"d-e\":3}", "b c"},
        {"{\"_fileField_my-file\":\"QQ==\"}", "my-file"},
        {"{\"_fileField_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\":\"QQ==\"}",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"{\"x\":1,\"_capturedImageBase64X\":1}", ""}, // a valid plain name
        // An empty invalid name only drops its field, and a later invalid name is still recorded.
        {"{\"_fileField_\":\"QQ==\",\"\":1,\"bad!\":2}", "bad!"},
        {"{\"_fileField_\":\"QQ==\",\"\":1}", ""},
        // Type suffixes are not checked.
        {"{\"_fileType_my-file\":\"image/png\"}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.invalid, Collect(c.json).invalidFieldName.Utf8()) << c.json;
    // Neither list holds an entry afterwards; the empty names are not kept under "" in either one.
    const FormFieldSet dropped = Collect("{\"_fileField_\":\"QQ==\",\"\":1}");
    EXPECT_TRUE(dropped.fileFields.empty());
    EXPECT_TRUE(dropped.textFields.empty());
}

// The upload read straight from the page's text gives the very set the record gives, or is left to
// the reader.
TEST(ScanFields, SameSetAsTheReaderOrLeftToIt) {
    // The data URL is 22 + 70000 + 2 = 70024 characters. The first case carries it in "_imageData"
    // so the last checks can see where the scanned image points.
    const std::string image = "data:image/png;base64," + std::string(70000, 'Q') + "==";
    const struct {
        std::string json;
        bool scanned;
    } cases[] = {
        {"{\"prompt\":\"dusk\",\"_capturedImageBase64\":true,\"_imageMimeType\":\"image/png\","
         "\"_imageData\":\"" +
             image + "\"}",
         true},
        {"{\"_sendAsFormData\":false,\"prompt\":\"Zach\xc3\xb3\xc5\x82 s\xc5\x82o\xc5\x84\xc5\x84"
         "ca "
         "\\\"x\\\"\\n\","
         "\"steps\":30,\"seed\":-12,\"hd\":true,\"dark\":false,\"style\":null,\"tags\":[1,\"a\"],"
         "\"opts\":{\"k\":{}},\"_fileField_ref\":\"QUJD\",\"_fileType_ref\":\"image/webp\"}",
         true},
        {"{\"_capturedImageBase64\":1,\"_imageData\":\"QU\\/JD\",\"_imageMimeType\":5}", true},
        {"{\"_capturedImageBase64\":true,\"_imageData\":7}", true},
        {"{\"_capturedImageBase64\":true,\"bad-name\":1,\"_imageData\":\"QQ==\"}", true},
        {"{\"_capturedImageBase64\":true,\"_fileField_my-file\":\"QQ==\",\"\":2}", true},
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"QQ==\",\"strength\":0.75}", false},
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"QQ==\",\"_imageData\":\"Qg==\"}", false},
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"\\u0051Q==\"}", false},
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"QQ==\"", false},
        {"[1]", false},
    };
    for (const auto& c : cases) {
        FormFieldSet scanned;
        // A false answer leaves the text to the full reader, so nothing is compared for it.
        const bool read = ScanFormFields(c.json, scanned);
        EXPECT_EQ(read, c.scanned) << c.json.substr(0, 120);
        if (!read) continue;
        GS::ObjectState parameters;
        // The expected set comes from the same text through the converter and CollectFormFields,
        // and every part of the two sets must agree. The image is compared through Image() because
        // the scanned set's image lies in the input text.
        JSON::ConvertToObjectState(GS::UniString(c.json), parameters);
        FormFieldSet expected;
        CollectFormFields(expected, parameters);
        EXPECT_EQ(scanned.captureFlag, expected.captureFlag);
        EXPECT_EQ(scanned.formDataFlag, expected.formDataFlag);
        EXPECT_TRUE(scanned.Image() == expected.Image()) << c.json.substr(0, 120);
        EXPECT_EQ(scanned.imageMimeType, expected.imageMimeType);
        EXPECT_EQ(scanned.invalidFieldName.Utf8(), expected.invalidFieldName.Utf8());
        EXPECT_EQ(scanned.fileFields, expected.fileFields);
        EXPECT_EQ(scanned.fileTypes, expected.fileTypes);
        EXPECT_EQ(scanned.textFields, expected.textFields) << c.json.substr(0, 120);
    }
    // The image is not copied: it is the page's own text.
    FormFieldSet set;
    ASSERT_TRUE(ScanFormFields(cases[0].json, set));
    // Image() points into cases[0].json's own buffer, so that string must outlive the set and stay
    // unchanged while the image is used.
    EXPECT_GE(set.Image().data(), cases[0].json.data());
    EXPECT_LT(set.Image().data(), cases[0].json.data() + cases[0].json.size());
}

} // namespace
