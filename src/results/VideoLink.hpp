#pragma once
// Where "open video" leads: the service's account page of the newest video generation, else the
// video itself.

#include <string>

// True for 8 to 64 bytes of decimal digits, "a"-"f", "A"-"F" and "-".
bool IsGenerationId(const std::string& id);

// The account page "https://www.<service host>/<language>/<konto|cuenta|account>?generation=<id>"
// when the id is well formed; else the video URL when it begins with "https://"; else empty. An
// empty language reads as "en".
std::string VideoLinkTarget(const std::string& videoUrl, const std::string& generationId,
                            std::string language);
