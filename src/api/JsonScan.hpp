#pragma once
// A JSON object read without building it: its members in order, each value as it stands in the text.
// It serves the hot paths that need a few fields of a document of many megabytes (a Base64 image in
// a request or a reply) and would otherwise copy it twice into a record and once out of it.
//
// The scanner judges only documents it reads with certainty, with the same outcome as the host's
// JSON reader: strict JSON, strings of valid UTF-8 with JSON's short escapes, integers of at most 15
// digits, names without escapes, at most 64 levels. Anything else (\u escapes, fractions and
// exponents, invalid text of any kind) makes it give up, and the caller asks the reader instead.

#include <string>
#include <string_view>
#include <vector>

enum class MivoJsonKind { String, Number, True, False, Null, Object, Array };

struct MivoJsonMember {
    std::string_view name;
    MivoJsonKind kind = MivoJsonKind::Null;
    std::string_view raw; // strings: between the quotes; other kinds: the value's whole text
    bool escaped = false; // a string with escapes (see DecodeJsonString)
};

// Reads `json` as one object (white space around it allowed). False when it gives up.
bool ScanJsonObject(std::string_view json, std::vector<MivoJsonMember>& members);

// The text of a string member, its escapes resolved.
std::string DecodeJsonString(const MivoJsonMember& member);
