// JSON text to record, through RapidJSON's event reader: the values go straight into the record's
// fields, and each text is copied once out of the reader's buffer into the string that keeps it.

#include "JSON/Conversion.hpp"

// The SSE4.2 scanner reads whole aligned 16-byte blocks, so it may read a few bytes past the end of the
// text (never across a page). That is harmless, but the address sanitizer reports it: sanitized builds
// scan byte by byte.
#if defined(__SANITIZE_ADDRESS__)
#undef RAPIDJSON_SSE42
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef RAPIDJSON_SSE42
#endif
#endif

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ObjectStateImpl.hpp"

namespace JSON {

namespace {

using GS::ObjectState;
using GS::ObjectStateList;
using GS::ObjectStateValue;

// Deeper documents are refused: the reader, the writer and the destructors all recurse per level.
constexpr std::size_t kMaxDepth = 512;

class RecordBuilder {
public:
    bool Null() { return Put(std::monostate{}); }
    bool Bool(bool b) { return Put(b); }
    bool Int(int i) { return Int64(i); }
    bool Uint(unsigned u) { return Put(static_cast<std::uint64_t>(u)); }
    bool Int64(std::int64_t i) {
        if (i >= 0) return Put(static_cast<std::uint64_t>(i));
        return Put(i);
    }
    bool Uint64(std::uint64_t u) { return Put(u); }
    bool Double(double d) { return Put(d); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return Put(GS::UniString(std::string(text, length)));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        frames.back().key.assign(text, length);
        return true;
    }

    bool StartObject() {
        if (frames.size() >= kMaxDepth) return false;
        frames.emplace_back();
        frames.back().object = std::make_unique<ObjectState::Impl>();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        std::unique_ptr<ObjectState::Impl> fields = std::move(frames.back().object);
        frames.pop_back();
        if (frames.empty()) {
            root = std::move(fields);
            return true;
        }
        return Put(GS::ObjectStateAccess::FromFields(std::move(fields)));
    }
    bool StartArray() {
        if (frames.empty()) {
            rootNotObject = true;
            return false;
        }
        if (frames.size() >= kMaxDepth) return false;
        frames.emplace_back();
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        ObjectStateList list = std::move(frames.back().list);
        frames.pop_back();
        return Put(std::move(list));
    }

    bool RootNotObject() const { return rootNotObject; }
    std::unique_ptr<ObjectState::Impl> TakeRoot() { return std::move(root); }

private:
    struct Frame {
        std::unique_ptr<ObjectState::Impl> object; // null for a list
        ObjectStateList list;
        std::string key;
    };

    template <typename T> bool Put(T&& value) {
        if (frames.empty()) { // a scalar at the top
            rootNotObject = true;
            return false;
        }
        Frame& top = frames.back();
        if (top.object != nullptr) {
            top.object->Slot(std::move(top.key)).data = std::forward<T>(value);
            top.key.clear();
        } else {
            top.list.push_back(ObjectStateValue{ObjectStateValue::Data(std::forward<T>(value))});
        }
        return true;
    }

    std::vector<Frame> frames;
    std::unique_ptr<ObjectState::Impl> root;
    bool rootNotObject = false;
};

} // namespace

std::int32_t ConvertToObjectState(const GS::UniString& text, GS::ObjectState& out) {
    const std::string& bytes = text.Utf8();
    RecordBuilder builder;
    // The reader gathers each text in its stack before handing it over. Sized for the whole text at
    // once, the stack never grows (and copies) while a multi-megabyte string streams in; only the pages
    // written are ever touched.
    rapidjson::Reader reader(nullptr, bytes.size() + 1);
    rapidjson::StringStream stream(bytes.c_str());
    // Full precision makes every double read back exactly as it was written.
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseFullPrecisionFlag>(stream, builder);
    if (result.IsError() ||
        stream.Tell() != bytes.size()) { // a NUL byte inside the text ends the reader early
        out = GS::ObjectState();
        return builder.RootNotObject() ? kErrNotAnObject : kErrInvalidText;
    }
    std::unique_ptr<GS::ObjectState::Impl> root = builder.TakeRoot();
    if (root == nullptr) {
        out = GS::ObjectState();
        return kErrNotAnObject;
    }
    if (root->fields.empty()) root.reset();
    out = GS::ObjectStateAccess::FromFields(std::move(root));
    return kNoError;
}

} // namespace JSON
