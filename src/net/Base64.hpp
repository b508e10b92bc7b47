#pragma once
// The add-on's Base64 codec (standard alphabet, "=" padding). The encoder writes no line breaks. The
// decoder is lenient and never fails: it also takes a whole data URL (decoding after the first
// "base64,"), skips bytes outside the alphabet, stops at the first "=" and drops leftover bits; an
// empty result means there was nothing to decode.

#include <cstddef>
#include <string>
#include <string_view>

std::string Base64Encode(const unsigned char* bytes, std::size_t length);
std::string Base64Encode(std::string_view bytes);
// The same text appended to out, for callers that encode a file piece by piece: every piece but the
// last must hold a multiple of 3 bytes, so that no padding lands in the middle.
void Base64EncodeAppend(const unsigned char* bytes, std::size_t length, std::string& out);

std::string Base64Decode(std::string_view text);
// The same decoding appended to out, for callers that assemble a larger body around the bytes (no
// second copy of an image). Answers how many bytes were appended.
std::size_t Base64DecodeAppend(std::string_view text, std::string& out);

// The characters the decoder reads from a text that is plain Base64: after the first "base64," (or
// from the start), nothing but alphabet characters, then at most a run of "=" that ends the text.
// Such digits decode to exactly digits.size() * 3 / 4 bytes, and piece by piece (every piece but the
// last a multiple of 4 characters) to the same bytes as the whole text. False for any other text.
bool FindPlainBase64(std::string_view text, std::string_view& digits);
