/*
 * Answers the generation endpoints after checking the bearer token against ServiceState.
 * HandleGeneration claims only its five paths. For them it authenticates, answers /api/credits
 * directly, and for POST jobs reads the picture with ReadUpload, charges CostOf(path) credits and
 * replies. Image jobs run the upload through TransformImage and reply via ImageReply. Video jobs
 * reply with a made-up media URL and do no image work.
 */
#include "Generation.hpp"

#include "Base64Text.hpp"
#include "ImageTransform.hpp"
#include "JsonText.hpp"
#include "SitePages.hpp"

namespace StandIn {
namespace {

constexpr const char* kJson = "application/json";

struct Upload {
    std::string bytes;
    std::string mimeType;
    std::string prompt;
};

// Base64 or a data URL ("data:image/png;base64,....").
bool DecodeImageText(const std::string& text, std::string& bytes, std::string& mimeType) {
    std::string payload = text;
    // For a data URL, the media type is the text between "data:" and the first ';'.
    // "data:image/png;base64,AAAA" gives "image/png" and payload "AAAA". The part after the comma
    // is Base64-decoded even without ";base64". Plain text is decoded whole and leaves mimeType as
    // it was.
    if (text.rfind("data:", 0) == 0) {
        const size_t comma = text.find(',');
        if (comma == std::string::npos) return false;
        const std::string meta = text.substr(5, comma - 5);
        mimeType = meta.substr(0, meta.find(';'));
        payload = text.substr(comma + 1);
    }
    // A payload that decodes to nothing counts as failure.
    return DecodeBase64(payload, bytes) && !bytes.empty();
}

// The picture and prompt of a request, from a multipart form ("image" file part) or from JSON.
bool ReadUpload(const httplib::Request& req, Upload& upload) {
    // In multipart form, prompt is optional. The image part is required and must be non-empty, and
    // its declared content type becomes mimeType.
    if (req.is_multipart_form_data()) {
        if (req.has_file("prompt")) upload.prompt = req.get_file_value("prompt").content;
        if (!req.has_file("image")) return false;
        const auto image = req.get_file_value("image");
        upload.bytes = image.content;
        upload.mimeType = image.content_type;
        return !upload.bytes.empty();
    }
    rapidjson::Document doc;
    doc.Parse(req.body.c_str(), req.body.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    upload.prompt = StringMember(doc, "prompt");
    upload.mimeType = StringMember(doc, "_imageMimeType");
    // Only the first of these members with non-empty text is used; if it fails to decode, the
    // later names are not tried. An earlier _imageMimeType survives unless a data URL replaces it.
    for (const char* name : {"_imageData", "image", "imageData"}) {
        const std::string text = StringMember(doc, name);
        if (!text.empty()) return DecodeImageText(text, upload.bytes, upload.mimeType);
    }
    return false;
}

void Json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, kJson);
}

// Video costs 5, upscale costs 2, and generate and edit cost 1 each.
int CostOf(const std::string& path) {
    if (path == "/api/video") return 5;
    if (path == "/api/upscale") return 2;
    return 1;
}

// PNG results are sent as a bare Base64 string. creditsLeft is the balance after spending, and
// every reply gets a new generationId.
void ImageReply(httplib::Response& res, const ImageResult& image, const std::string& prompt,
                int creditsLeft) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    const std::string data = EncodeBase64(image.bytes);
    w.Key("image");
    if (image.mimeType == "image/png") {
        w.String(data.c_str(), static_cast<rapidjson::SizeType>(data.size()));
    } else {
        // Anything but PNG says what it is, so that the add-on keeps the right type.
        w.StartObject();
        Field(w, "data", data);
        Field(w, "mimeType", image.mimeType);
        w.EndObject();
    }
    Field(w, "generationId", NewGenerationId());
    Field(w, "prompt", prompt);
    w.Key("credits");
    w.Int(creditsLeft);
    w.EndObject();
    Json(res, 200, Text(buffer));
}

} // namespace

// The prefix match is exact and case-sensitive: "Bearer abc" gives "abc", while "bearer abc" or a
// Basic header gives empty.
std::string BearerToken(const httplib::Request& req) {
    const std::string value = req.get_header_value("Authorization");
    return value.rfind("Bearer ", 0) == 0 ? value.substr(7) : std::string();
}

bool HandleGeneration(const std::string& path, ServiceState& state, const httplib::Request& req,
                      httplib::Response& res) {
    const bool imageJob = path == "/api/generate" || path == "/api/edit" || path == "/api/upscale";
    // Returning false leaves res untouched, so the caller can route the request elsewhere.
    if (!imageJob && path != "/api/video" && path != "/api/credits") return false;

    // Authentication comes before the method check, so a bad token gets 401 whatever the method. A
    // missing header gets a plain error; an unknown token gets an error object with code
    // invalid_token.
    const std::string token = BearerToken(req);
    if (token.empty()) return Json(res, 401, ErrorBody("Unauthorized")), true;
    if (!state.KnowsToken(token))
        return Json(res, 401, ErrorObjectBody("Invalid or expired token", "invalid_token")), true;

    // /api/credits answers for any method and spends nothing.
    if (path == "/api/credits") {
        rapidjson::StringBuffer buffer;
        JsonWriter w(buffer);
        w.StartObject();
        w.Key("credits");
        w.Int(state.Credits(token));
        w.EndObject();
        return Json(res, 200, Text(buffer)), true;
    }
    if (req.method != "POST") return Json(res, 405, ErrorBody("Method not allowed")), true;

    // The upload is read before credits are spent, so a request without an image costs nothing.
    Upload upload;
    if (!ReadUpload(req, upload))
        return Json(res, 400, ErrorObjectBody("An image is required", "missing_image")), true;
    int left = 0;
    // SpendCredits reports the remaining balance in left; if it refuses, the answer is 402.
    if (!state.SpendCredits(token, CostOf(path), left))
        return Json(res, 402, ErrorBody("Not enough credits")), true;

    if (path == "/api/video") {
        rapidjson::StringBuffer buffer;
        JsonWriter w(buffer);
        const std::string id = NewGenerationId();
        w.StartObject();
        // The URL is built from state.Host() and reuses the id sent as generationId.
        Field(w, "videoUrl", "https://" + state.Host() + "/media/" + id + ".mp4");
        Field(w, "generationId", id);
        w.Key("credits");
        w.Int(left);
        w.EndObject();
        return Json(res, 200, Text(buffer)), true;
    }
    // Only /api/generate reaches the Generate branch, since the paths were filtered above.
    const ImageJob job = path == "/api/edit"      ? ImageJob::Edit
                         : path == "/api/upscale" ? ImageJob::Upscale
                                                  : ImageJob::Generate;
    ImageReply(res, TransformImage(upload.bytes, upload.mimeType, job), upload.prompt, left);
    return true;
}

} // namespace StandIn
