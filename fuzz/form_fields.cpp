// A page's request parameters (a JSON body) through the field reading and the multipart body,
// held against the rules written out plainly here: which names are special, which are valid, the
// text of each value, the normalised MIME types, and the body's bytes part by part. The fast scanner
// of the request's text must agree with the reader whenever it answers, and the body produced while
// it is sent must be the body built whole.

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.hpp"
#include "api/FormFields.hpp"
#include "api/Multipart.hpp"
#include "JSON/Conversion.hpp"

namespace {

using MivoFuzz::Shown;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Both the plain body and the real one are compared byte for byte, so every part line and the
// closing line must use exactly this boundary.
const std::string kBoundary = "----MivoArchicadFormBoundary7c9Xk2Qp";

// One to 64 ASCII letters, digits or underscores: "a-b" fails, and so does any name of 65
// characters.
MIVO_FUZZ_PLAIN bool PlainValidName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

MIVO_FUZZ_PLAIN std::string PlainMimeType(const std::string& text) {
    const std::size_t slash = text.find('/');
    // No slash, or a slash at either end, falls back to image/jpeg. A second slash fails the
    // character test below, so "image/svg/xml" also becomes image/jpeg. Letter case is kept as
    // given.
    if (slash == std::string::npos || slash == 0 || slash == text.size() - 1) return "image/jpeg";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == slash) continue;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '-' || c == '.' || c == '_';
        if (!ok) return "image/jpeg";
    }
    return text;
}

// The text a value carries in the body, by its JSON type.
MIVO_FUZZ_PLAIN std::string PlainValueText(const GS::ObjectState& parameters, const GS::UniString& name) {
    switch (parameters.GetType(name)) {
    case GS::ObjectState::Type::Bool: {
        bool b = false;
        parameters.Get(name, b);
        return b ? "true" : "false";
    }
    case GS::ObjectState::Type::UInt: {
        std::uint64_t u = 0;
        parameters.Get(name, u);
        return std::to_string(u);
    }
    case GS::ObjectState::Type::Int: {
        std::int64_t i = 0;
        parameters.Get(name, i);
        return std::to_string(i);
    }
    case GS::ObjectState::Type::Double: {
        double d = 0;
        parameters.Get(name, d);
        // Measures first, then writes into a buffer one byte longer for the terminator; %f gives
        // six decimals, so 1.5 becomes "1.500000".
        const int length = std::snprintf(nullptr, 0, "%f", d);
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::snprintf(&text[0], text.size(), "%f", d);
        text.resize(static_cast<std::size_t>(length));
        return text;
    }
    case GS::ObjectState::Type::String: {
        GS::UniString s;
        parameters.Get(name, s);
        return s.Utf8();
    }
    default:
        return std::string(); // null, lists and records have no text
    }
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The collection, rule by rule, in field order.
MIVO_FUZZ_PLAIN FormFieldSet PlainCollect(const GS::ObjectState& parameters) {
    FormFieldSet set;
    // Only the first non-empty invalid name is recorded; later ones are ignored.
    bool invalidSeen = false;
    std::vector<GS::UniString> names;
    // Names are collected first so that the rules below run in the order EnumerateFields reports
    // them.
    parameters.EnumerateFields([&names](const GS::UniString& name) { names.push_back(name); });
    for (const GS::UniString& name : names) {
        const std::string& key = name.Utf8();
        const auto invalid = [&](const std::string& bad) {
            // An empty bad name, such as the suffix of a bare "_fileField_", is never recorded.
            if (!invalidSeen && !bad.empty()) {
                set.invalidFieldName = GS::UniString(bad);
                invalidSeen = true;
            }
        };
        // The two flags are set by the field's presence alone, whatever its value.
        if (key == "_capturedImageBase64") {
            set.captureFlag = true;
        } else if (key == "_sendAsFormData") {
            set.formDataFlag = true;
        } else if (key == "_imageData") {
            set.imageData = PlainValueText(parameters, name);
        } else if (key == "_imageMimeType") {
            set.imageMimeType = PlainMimeType(PlainValueText(parameters, name));
        } else if (StartsWith(key, "_fileField_")) {
            // 11 is the length of "_fileField_", so "_fileField_photo" gives "photo".
            const std::string suffix = key.substr(11);
            if (PlainValidName(suffix))
                set.fileFields.emplace_back(suffix, PlainValueText(parameters, name));
            else
                invalid(suffix);
        } else if (StartsWith(key, "_fileType_")) {
            // 10 is the length of "_fileType_". Unlike file fields, the suffix is not validated
            // here; only the type is normalised.
            set.fileTypes.emplace_back(key.substr(10), PlainMimeType(PlainValueText(parameters, name)));
        } else if (PlainValidName(key)) {
            set.textFields.emplace_back(key, PlainValueText(parameters, name));
        } else {
            invalid(key);
        }
    }
    return set;
}

MIVO_FUZZ_PLAIN std::string Extension(const std::string& mime) {
    return mime == "image/png" ? ".png" : mime == "image/webp" ? ".webp" : ".jpg";
}

MIVO_FUZZ_PLAIN std::string FilePart(const std::string& name, const std::string& fileName,
                                     const std::string& mime, const std::string& bytes) {
    // Part headers are separated by CRLF, a blank line precedes the raw bytes, and a CRLF follows
    // them.
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
           fileName + "\"\r\nContent-Type: " + mime + "\r\n\r\n" + bytes + "\r\n";
}

// The body, or nothing when the captured image decodes to nothing.
MIVO_FUZZ_PLAIN bool PlainBody(const FormFieldSet& set, std::string& body) {
    // Cleared first, so a failed build leaves the body empty; the main check relies on this.
    body.clear();
    for (const auto& [name, value] : set.textFields)
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    // The capture is used only when the flag is set and image data is present. If the data decodes
    // to nothing, for example "====", the whole body fails.
    if (set.captureFlag && !set.imageData.empty()) {
        const std::string image = MivoFuzz::PlainBase64Decode(set.imageData);
        if (image.empty()) return false;
        body += FilePart("image", "capture" + Extension(set.imageMimeType), set.imageMimeType, image);
    }
    for (const auto& [suffix, value] : set.fileFields) {
        std::string mime = "image/jpeg";
        // The first type entry with a matching suffix wins; without one the type stays image/jpeg.
        for (const auto& [typeSuffix, type] : set.fileTypes)
            if (typeSuffix == suffix) {
                mime = type;
                break;
            }
        const std::string bytes = MivoFuzz::PlainBase64Decode(value);
        // A file field whose value decodes to nothing is silently dropped, unlike the capture,
        // which fails the body.
        if (!bytes.empty()) body += FilePart(suffix, suffix + Extension(mime), mime, bytes);
    }
    // The closing delimiter is always written, so a set with no parts gives just
    // "--boundary--\r\n".
    body += "--" + kBoundary + "--\r\n";
    return true;
}

// Order matters: entries are compared index by index after the counts match.
void CheckPairs(const char* what, const Pairs& got, const Pairs& expected) {
    FUZZ_CHECK(got.size() == expected.size(), "%s: %zu entries, expected %zu", what, got.size(),
               expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        FUZZ_CHECK(got[i].first == expected[i].first, "%s %zu: name \"%s\", expected \"%s\"", what, i,
                   Shown(got[i].first).c_str(), Shown(expected[i].first).c_str());
        FUZZ_CHECK(got[i].second == expected[i].second, "%s \"%s\": value \"%s\", expected \"%s\"", what,
                   Shown(got[i].first).c_str(), Shown(got[i].second).c_str(),
                   Shown(expected[i].second).c_str());
    }
}

// One set against another, field by field.
void CheckSet(const char* what, const FormFieldSet& set, const FormFieldSet& expected) {
    FUZZ_CHECK(set.captureFlag == expected.captureFlag, "%s: capture flag", what);
    FUZZ_CHECK(set.formDataFlag == expected.formDataFlag, "%s: form data flag", what);
    FUZZ_CHECK(set.Image() == expected.Image(), "%s: image data \"%s\", expected \"%s\"", what,
               Shown(std::string(set.Image())).c_str(), Shown(std::string(expected.Image())).c_str());
    FUZZ_CHECK(set.imageMimeType == expected.imageMimeType, "%s: image type \"%s\", expected \"%s\"", what,
               Shown(set.imageMimeType).c_str(), Shown(expected.imageMimeType).c_str());
    FUZZ_CHECK(set.invalidFieldName == expected.invalidFieldName, "%s: invalid name \"%s\", expected \"%s\"",
               what, Shown(set.invalidFieldName.Utf8()).c_str(),
               Shown(expected.invalidFieldName.Utf8()).c_str());
    CheckPairs("text field", set.textFields, expected.textFields);
    CheckPairs("file field", set.fileFields, expected.fileFields);
    CheckPairs("file type", set.fileTypes, expected.fileTypes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(MivoFuzz::AsText(data, size));
    // The fast scanner answers only when it is sure: then the host's reader must read the same set.
    FormFieldSet scanned;
    // The scanner may decline input the reader accepts, but it must never be sure of text the
    // reader refuses.
    const bool sure = ScanFormFields(text, scanned);

    GS::ObjectState parameters;
    const bool read = JSON::ConvertToObjectState(GS::UniString(text), parameters) == JSON::kNoError;
    FUZZ_CHECK(read || !sure, "the scanner was sure of \"%s\", which the reader refuses",
               Shown(text).c_str());
    if (!read) return 0;

    FormFieldSet set;
    CollectFormFields(set, parameters);
    const FormFieldSet expected = PlainCollect(parameters);
    CheckSet("collected", set, expected);
    // The scanned set is held to the plain rules only when the scanner claimed to be sure.
    if (sure) CheckSet("scanned", scanned, expected);

    // Prefilled with stale text so that a build which appends instead of replacing is caught.
    std::string body = "left over from an earlier request";
    GS::UniString error;
    const bool built = BuildMultipartBody(set, body, error);
    std::string expectedBody;
    const bool expectedBuilt = PlainBody(expected, expectedBody);
    FUZZ_CHECK(built == expectedBuilt, "body built: %d, expected %d", built, expectedBuilt);
    if (built) {
        FUZZ_CHECK(error.IsEmpty(), "an error with a built body");
        FUZZ_CHECK(body == expectedBody, "body\n\"%s\"\nexpected\n\"%s\"", Shown(body).c_str(),
                   Shown(expectedBody).c_str());
    } else {
        // A failed build must report exactly this message and leave the body empty.
        FUZZ_CHECK(error == "Image decode failed" && body.empty(),
                   "a failed body says \"%s\" and holds %zu bytes", Shown(error.Utf8()).c_str(), body.size());
    }

    // The same body produced while it is sent, read in pieces of changing size.
    MivoMultipartStream stream;
    GS::UniString streamError;
    // Any outcome other than Failed or Ready goes unchecked.
    const MivoMultipartStream::Outcome outcome = stream.Prepare(set, streamError);
    if (outcome == MivoMultipartStream::Outcome::Failed) {
        FUZZ_CHECK(!built && streamError == "Image decode failed", "the stream failed a body that builds");
    } else if (outcome == MivoMultipartStream::Outcome::Ready) {
        FUZZ_CHECK(built, "the stream is ready for a body that does not build");
        std::string streamed;
        char piece[97];
        // Room runs 1, 2, ..., 97, then back to 1, never exceeding the 97-byte buffer. Reading
        // stops at the first Read that returns 0.
        for (std::size_t room = 1, got; (got = stream.Read(piece, room)) != 0; room = room % 97 + 1)
            streamed.append(piece, got);
        // The announced size must equal the bytes actually streamed, and both must match the body
        // built whole.
        FUZZ_CHECK(stream.Size() == body.size() && streamed == body,
                   "streamed %zu bytes (announced %llu), built %zu", streamed.size(),
                   static_cast<unsigned long long>(stream.Size()), body.size());
    }
    return 0;
}
