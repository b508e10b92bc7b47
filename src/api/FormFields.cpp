#include "api/FormFields.hpp"

#include <cinttypes>
#include <cstdio>
#include <set>

#include "api/JsonScan.hpp"

namespace {

constexpr const char* kCaptureFlagField = "_capturedImageBase64";
constexpr const char* kFormDataFlagField = "_sendAsFormData";
constexpr const char* kImageDataField = "_imageData";
constexpr const char* kImageMimeTypeField = "_imageMimeType";
constexpr std::string_view kFileFieldPrefix = "_fileField_";
constexpr std::string_view kFileTypePrefix = "_fileType_";
constexpr const char* kDefaultMimeType = "image/jpeg";

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The field's value as UTF-8 bytes; the text read from the record is moved, not copied again.
std::string FieldBytes(const GS::ObjectState& parameters, const GS::UniString& name) {
    return FieldValueToText(parameters, name).ReleaseUtf8();
}

void RecordInvalidName(FormFieldSet& set, std::string name) {
    if (set.invalidFieldName.IsEmpty()) set.invalidFieldName = GS::UniString(std::move(name));
}

} // namespace

bool IsValidFieldName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (!IsAsciiLetterOrDigit(byte) && byte != '_') return false;
    }
    return true;
}

GS::UniString FieldValueToText(const GS::ObjectState& parameters, const GS::UniString& name) {
    char number[512];
    switch (parameters.GetType(name)) {
    case GS::ObjectState::Type::Bool: {
        bool value = false;
        parameters.Get(name, value);
        return GS::UniString(value ? "true" : "false");
    }
    case GS::ObjectState::Type::UInt: {
        std::uint64_t value = 0;
        parameters.Get(name, value);
        std::snprintf(number, sizeof number, "%" PRIu64, value);
        return GS::UniString(number);
    }
    case GS::ObjectState::Type::Int: {
        std::int64_t value = 0;
        parameters.Get(name, value);
        std::snprintf(number, sizeof number, "%" PRId64, value);
        return GS::UniString(number);
    }
    case GS::ObjectState::Type::Double: {
        double value = 0.0;
        parameters.Get(name, value);
        // Large doubles print hundreds of digits with "%f"; the buffer holds the largest.
        std::snprintf(number, sizeof number, "%f", value);
        return GS::UniString(number);
    }
    default: {
        GS::UniString text;
        parameters.Get(name, text);
        return text;
    }
    }
}

std::string NormalizeMimeType(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (text.empty() || slash == std::string::npos || slash == 0 || slash + 1 == text.size())
        return kDefaultMimeType;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == slash) continue;
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsAsciiLetterOrDigit(c) && c != '+' && c != '-' && c != '.' && c != '_') return kDefaultMimeType;
    }
    return text;
}

namespace {

// Sorts one field into the set by its name. `value` gives the field's text when it is needed;
// `imageInPlace`, when given, is the image's text where it already stands.
template <typename Value>
void SortFormField(FormFieldSet& set, const std::string& key, Value&& value,
                   const std::string_view* imageInPlace = nullptr) {
    if (key == kCaptureFlagField) {
        set.captureFlag = true;
    } else if (key == kFormDataFlagField) {
        set.formDataFlag = true;
    } else if (key == kImageDataField) {
        if (imageInPlace != nullptr) {
            set.imageData.clear();
            set.imageInPlace = *imageInPlace;
        } else {
            set.imageData = value();
            set.imageInPlace = std::string_view();
        }
    } else if (key == kImageMimeTypeField) {
        set.imageMimeType = NormalizeMimeType(value());
    } else if (StartsWith(key, kFileFieldPrefix)) {
        std::string suffix = key.substr(kFileFieldPrefix.size());
        if (IsValidFieldName(suffix))
            set.fileFields.emplace_back(std::move(suffix), value());
        else
            RecordInvalidName(set, std::move(suffix));
    } else if (StartsWith(key, kFileTypePrefix)) {
        set.fileTypes.emplace_back(key.substr(kFileTypePrefix.size()), NormalizeMimeType(value()));
    } else if (IsValidFieldName(key)) {
        set.textFields.emplace_back(key, value());
    } else {
        RecordInvalidName(set, key);
    }
}

// A member's value as FieldValueToText gives it from the record: strings as they are, integers as
// written (the scanner takes no other numbers), booleans as true/false, anything else empty.
std::string MemberText(const MivoJsonMember& member) {
    switch (member.kind) {
    case MivoJsonKind::String:
        return DecodeJsonString(member);
    case MivoJsonKind::Number:
        return std::string(member.raw);
    case MivoJsonKind::True:
        return "true";
    case MivoJsonKind::False:
        return "false";
    default:
        return std::string();
    }
}

} // namespace

void CollectFormField(FormFieldSet& set, const GS::ObjectState& parameters, const GS::UniString& name) {
    SortFormField(set, name.Utf8(), [&] { return FieldBytes(parameters, name); });
}

void CollectFormFields(FormFieldSet& set, const GS::ObjectState& parameters) {
    // A lambda fits both forms of the enumeration: the function reference of API 29 and the
    // std::function of the earlier versions.
    parameters.EnumerateFields(
        [&set, &parameters](const GS::UniString& name) { CollectFormField(set, parameters, name); });
}

bool ScanFormFields(std::string_view json, FormFieldSet& set) {
    set = FormFieldSet();
    std::vector<MivoJsonMember> members;
    if (!ScanJsonObject(json, members)) return false;
    // A repeated name keeps its first place and its last value in the record: left to the reader.
    std::set<std::string_view> names;
    for (const MivoJsonMember& member : members)
        if (!names.insert(member.name).second) return false;
    for (const MivoJsonMember& member : members) {
        const std::string key(member.name);
        const bool inPlace = member.kind == MivoJsonKind::String && !member.escaped;
        SortFormField(
            set, key, [&member] { return MemberText(member); }, inPlace ? &member.raw : nullptr);
    }
    return true;
}
