/*
 * Turns the tagged JSON text that a page sends into host script values. DecodeValue parses the
 * text in place with RapidJSON and hands the root to Convert. Convert maps plain JSON scalars
 * directly and reads each array as a one-letter tag followed by its data. A parse error, an empty
 * array or an unknown tag gives undefined.
 */
#include "desktop/ArgumentDecoding.hpp"

#include <cmath>
#include <limits>

#include "desktop/RapidJson.hpp"

namespace DG::Desktop {

namespace {

using HostScript::Array;
using HostScript::Base;
using HostScript::Object;
using HostScript::Value;
using Json = rapidjson::Value;

GS::Ref<Base> Undefined() {
    return GS::Ref<Base>(new Value());
}

GS::Ref<Base> Text(const Json& node) {
    return GS::Ref<Base>(new Value(GS::UniString(std::string(node.GetString(), node.GetStringLength()))));
}

bool IsTag(const Json& node, const char* tag) {
    // Only the first character of the tag is compared, and the string must be exactly one
    // character long.
    return node.IsString() && node.GetStringLength() == 1 && node.GetString()[0] == tag[0];
}

// Only the three names shown get their value; anything else, including a non-string, gives NaN.
double SpecialNumber(const Json& node) {
    if (!node.IsString()) return std::numeric_limits<double>::quiet_NaN();
    const std::string name(node.GetString(), node.GetStringLength());
    if (name == "Infinity") return std::numeric_limits<double>::infinity();
    if (name == "-Infinity") return -std::numeric_limits<double>::infinity();
    if (name == "-0") return -0.0;
    return std::numeric_limits<double>::quiet_NaN();
}

GS::Ref<Base> Convert(const Json& node) {
    switch (node.GetType()) {
    case rapidjson::kNullType:
        return Value::Null();
    case rapidjson::kFalseType:
        return GS::Ref<Base>(new Value(false));
    case rapidjson::kTrueType:
        return GS::Ref<Base>(new Value(true));
    case rapidjson::kNumberType:
        // Every JSON number, integer or not, becomes a double.
        return GS::Ref<Base>(new Value(node.GetDouble()));
    case rapidjson::kStringType:
        return Text(node);
    case rapidjson::kArrayType:
        break;
    default:
        return Undefined();
    }
    if (node.Empty()) return Undefined();
    const Json& tag = node[0];
    // A bare ["n"] gives 0.
    if (IsTag(tag, "n")) return GS::Ref<Base>(new Value(node.Size() > 1 ? SpecialNumber(node[1]) : 0.0));
    if (IsTag(tag, "a")) {
        GS::Ref<Array> array(new Array());
        for (rapidjson::SizeType i = 1; i < node.Size(); ++i)
            array->AddItem(Convert(node[i]));
        return array;
    }
    if (IsTag(tag, "o")) {
        GS::Ref<Object> object(new Object());
        // Keys and values are taken in pairs; a trailing key without a value is ignored, so
        // ["o","a",1,"b"] yields only a.
        for (rapidjson::SizeType i = 1; i + 1 < node.Size(); i += 2) {
            // A pair whose key is not a string is skipped whole.
            if (!node[i].IsString()) continue;
            // An empty key is dropped, as the host's objects cannot hold one.
            object->AddItem(GS::UniString(std::string(node[i].GetString(), node[i].GetStringLength())),
                            Convert(node[i + 1]));
        }
        return object;
    }
    return Undefined();
}

} // namespace

GS::Ref<Base> DecodeValue(std::string& text) {
    rapidjson::Document document;
    // Text after the first complete value is not an error, and numbers are parsed at full
    // precision.
    document.ParseInsitu<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseStopWhenDoneFlag>(text.data());
    if (document.HasParseError()) return Undefined();
    return Convert(document);
}

GS::Ref<Base> DecodeArguments(std::string& text, long count) {
    // With no arguments the function receives an empty reference, and the text is not read.
    if (count <= 0) return GS::Ref<Base>();
    return DecodeValue(text);
}

} // namespace DG::Desktop
