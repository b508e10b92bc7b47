/*
 * Finds the top-level "image" of a reply with ScanJsonObject and answers Unsure whenever the
 * scanner gives up, so the caller falls back to the host's reader. Unescaped texts are views into
 * `json`, which must outlive `image`.
 */
#include "api/ReplyImage.hpp"

#include <vector>

#include "api/JsonScan.hpp"

namespace {

// The last member of that name (a repeated name counts with its last value, as in the record).
void TakeText(const MivoJsonMember& member, MivoReplyImage& image) {
    // Only an escaped text needs a decoded copy.
    if (member.escaped)
        image.data = DecodeJsonString(member);
    else
        image.dataInPlace = member.raw;
}

// For {"image":"a","image":"b"} this gives the member holding "b".
const MivoJsonMember* Last(const std::vector<MivoJsonMember>& members, std::string_view name) {
    const MivoJsonMember* found = nullptr;
    for (const MivoJsonMember& member : members)
        if (member.name == name) found = &member;
    return found;
}

} // namespace

MivoReplyScan ScanReplyImage(std::string_view json, MivoReplyImage& image) {
    // Reset, so nothing from an earlier call survives and the type starts as "image/png".
    image = MivoReplyImage();
    std::vector<MivoJsonMember> members;
    if (!ScanJsonObject(json, members)) return MivoReplyScan::Unsure;
    const MivoJsonMember* found = Last(members, "image");
    // A reply without "image" is still fully read; `present` stays false.
    if (found == nullptr) return MivoReplyScan::Read;
    image.present = true;
    // Numbers, arrays and other kinds leave `present` true with empty data.
    if (found->kind == MivoJsonKind::String) {
        TakeText(*found, image);
    } else if (found->kind == MivoJsonKind::Object) {
        std::vector<MivoJsonMember> fields;
        if (!ScanJsonObject(found->raw, fields)) return MivoReplyScan::Unsure; // cannot be: it was read
        const MivoJsonMember* data = Last(fields, "data");
        const MivoJsonMember* mimeType = Last(fields, "mimeType");
        if (data != nullptr && data->kind == MivoJsonKind::String) TakeText(*data, image);
        if (mimeType != nullptr && mimeType->kind == MivoJsonKind::String)
            image.mimeType = DecodeJsonString(*mimeType);
    }
    return MivoReplyScan::Read;
}
