/*
 * Helpers that turn strings into JSON fields and read them back through RapidJSON. Writers fill a
 * StringBuffer, Text copies it out by its recorded size, and the error helpers build the two error
 * shapes that callers return.
 */
#pragma once
// Small JSON helpers for the stand-in (RapidJSON underneath).

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace StandIn {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Passes the length explicitly, so a value with embedded NUL bytes is written whole rather than
// cut at the first one.
inline void Field(JsonWriter& w, const char* name, const std::string& value) {
    w.Key(name);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

inline std::string Text(const rapidjson::StringBuffer& buffer) {
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Yields an empty string when the value is not an object, the member is absent, or the member is
// not a string, so callers cannot tell a missing field from an empty one.
inline std::string StringMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return std::string();
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// {"error": message}
inline std::string ErrorBody(const std::string& message) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Field(w, "error", message);
    w.EndObject();
    return Text(buffer);
}

// {"error": {"message": message, "code": code}}
inline std::string ErrorObjectBody(const std::string& message, const std::string& code) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("error");
    w.StartObject();
    Field(w, "message", message);
    Field(w, "code", code);
    w.EndObject();
    w.EndObject();
    return Text(buffer);
}

} // namespace StandIn
