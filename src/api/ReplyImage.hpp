#pragma once
// The image of a generation answer, found by reading the reply's text once instead of building a
// second record of it: a Base64 image of many megabytes is then copied once, straight into the
// result. The scanner judges only what it reads with certainty; everything else is left to the
// host's JSON reader, so the outcome is the reader's in every case.

#include <string>
#include <string_view>

struct MivoReplyImage {
    bool present = false; // the reply has a top-level "image"
    // "image" read as text, or its "data" when it is an object; empty otherwise. A text without
    // escapes is not copied: `dataInPlace` is where it stands in the reply, and `data` stays empty.
    std::string data;
    std::string_view dataInPlace;
    std::string mimeType = "image/png"; // its "mimeType" when "image" is an object and that is text

    std::string_view Data() const { return dataInPlace.empty() ? std::string_view(data) : dataInPlace; }
};

enum class MivoReplyScan {
    Read,   // `image` holds what the host's reader would have given
    Unsure, // the text has something the scanner does not judge (see JsonScan.hpp): ask the reader
};

MivoReplyScan ScanReplyImage(std::string_view json, MivoReplyImage& image);
