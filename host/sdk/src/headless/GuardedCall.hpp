#pragma once
// Add-ons answer pages with scripts of one shape, "if(typeof f==='function')f(<literals>)", where the
// literals are JSON strings of up to many megabytes (images in Base64). Handing such a script to the
// engine's parser costs far more than the call itself (the parser reads, copies and interns every
// literal, and its code cache keeps the whole source alive), so the browser recognises the shape and
// makes the call with string values built straight from the literals. Anything it is not sure of is
// left to the engine.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace DG::Headless {

struct GuardedCall {
    std::string function;                    // the global function's name
    std::vector<std::string_view> arguments; // each argument's text, UTF-8
    std::deque<std::string> decoded;         // storage for arguments that had escapes (stays put)
    // A buffer of an earlier call, kept by the caller: the first literal with escapes is decoded into
    // its room instead of memory the system must first hand over (megabytes, page by page).
    std::string reusable;
};

// True when `script` is exactly the guarded call above with only string literals as arguments, every
// literal as JSON writes it (no raw control character, only the JSON escapes, no escape of half a
// surrogate pair) and valid UTF-8; `call` then holds the name and the arguments' texts, which may
// point into `script`. `call.reusable` is kept (and may be taken by a decoded literal).
bool ParseGuardedCall(std::string_view script, GuardedCall& call);

} // namespace DG::Headless
