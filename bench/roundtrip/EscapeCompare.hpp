#pragma once
// EscapeJsonString against RapidJSON's writer on dense prose, and against a plain copy on Base64.

namespace RoundTrip {

struct EscapeFigures {
    double denseOursMs = 0;
    double denseRapidJsonMs = 0;
    double base64OursMs = 0;
    double base64MemcpyMs = 0;
};

// Medians of CPU time over repeated runs.
EscapeFigures CompareEscaping();

} // namespace RoundTrip
