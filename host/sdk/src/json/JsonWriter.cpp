// Record to JSON text through RapidJSON's writer, which copies plain runs of text 16 bytes at a time;
// the finished text is copied once into the result string.

#include "JSON/Conversion.hpp"

#include "json/RapidJsonWriter.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "core/ObjectStateImpl.hpp"

namespace JSON {

namespace {

using GS::ObjectState;
using GS::ObjectStateList;
using GS::ObjectStateValue;

// Writes a string either as an object key or as a value. Text longer than RapidJSON's SizeType can
// count fails rather than being cut short, and the false return stops the whole write.
template <typename Writer> bool WriteText(Writer& writer, const std::string& text, bool isKey) {
    if (text.size() > std::numeric_limits<rapidjson::SizeType>::max()) return false;
    const auto length = static_cast<rapidjson::SizeType>(text.size());
    return isKey ? writer.Key(text.data(), length) : writer.String(text.data(), length);
}

// Declared ahead because WriteValue and WriteRecord call each other for nested records.
template <typename Writer> bool WriteRecord(Writer& writer, const ObjectState& record);

template <typename Writer> bool WriteValue(Writer& writer, const ObjectStateValue& value) {
    struct Visitor {
        Writer& writer;
        bool operator()(std::monostate) const { return writer.Null(); }
        bool operator()(bool b) const { return writer.Bool(b); }
        bool operator()(std::int64_t i) const { return writer.Int64(i); }
        bool operator()(std::uint64_t u) const { return writer.Uint64(u); }
        // JSON has no NaN or infinity, so a non-finite double fails before the writer sees it, and
        // the whole conversion then reports kErrNotWritable.
        bool operator()(double d) const { return std::isfinite(d) && writer.Double(d); }
        bool operator()(const GS::UniString& text) const { return WriteText(writer, text.Utf8(), false); }
        bool operator()(const ObjectState& record) const { return WriteRecord(writer, record); }
        // Nested lists recurse through WriteValue, and the first item that fails aborts the array
        // and everything above it.
        bool operator()(const ObjectStateList& list) const {
            if (!writer.StartArray()) return false;
            for (const ObjectStateValue& item : list) {
                if (!WriteValue(writer, item)) return false;
            }
            return writer.EndArray(static_cast<rapidjson::SizeType>(list.size()));
        }
    };
    return std::visit(Visitor{writer}, value.data);
}

template <typename Writer> bool WriteRecord(Writer& writer, const ObjectState& record) {
    if (!writer.StartObject()) return false;
    // A record without field storage gives a null pointer and is written as an empty object with a
    // count of 0.
    const ObjectState::Impl* fields = GS::ObjectStateAccess::Fields(record);
    std::size_t count = 0;
    if (fields != nullptr) {
        for (const ObjectState::Impl::Field& field : fields->fields) {
            if (!WriteText(writer, field.name.Utf8(), true) || !WriteValue(writer, field.value)) return false;
        }
        count = fields->fields.size();
    }
    return writer.EndObject(static_cast<rapidjson::SizeType>(count));
}

} // namespace

// Writes the record compactly or indented into one buffer. If any value fails, the function
// returns kErrNotWritable and leaves out untouched; otherwise out receives the finished text.
std::int32_t CreateFromObjectState(const GS::ObjectState& in, GS::UniString& out, bool pretty) {
    rapidjson::StringBuffer buffer;
    bool written = false;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        written = WriteRecord(writer, in);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        written = WriteRecord(writer, in);
    }
    if (!written) return kErrNotWritable;
    out = GS::UniString(std::string(buffer.GetString(), buffer.GetSize()));
    return kNoError;
}

} // namespace JSON
