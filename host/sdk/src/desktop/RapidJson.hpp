#pragma once
// RapidJSON's document for the desktop backend. The SSE4.2 scanner reads whole aligned 16-byte
// blocks, so it may read a few bytes past the end of a text (never across a page). That is harmless,
// but the address sanitizer reports it: sanitized builds scan byte by byte.

#if defined(__SANITIZE_ADDRESS__)
#undef RAPIDJSON_SSE42
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef RAPIDJSON_SSE42
#endif
#endif

#include <rapidjson/document.h>
