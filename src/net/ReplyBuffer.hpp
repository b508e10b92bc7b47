#pragma once
// One reply buffer kept between requests. A reply of megabytes is received into memory the process
// already holds instead of memory the system hands over page by page (on some machines that costs
// several times a copy). The buffer comes back once its reply has been handed to the page as a script.

#include <string>

// The kept buffer, emptied (its capacity stays), or a new empty string when none is kept. Safe from
// any thread; a buffer is given to one caller only.
std::string TakeReplyBuffer();

// Offers a buffer whose contents are no longer needed. Kept when it is at least kKeptReplyMinimum and
// at most kKeptReplyMaximum bytes and larger than the one kept now; freed otherwise.
void KeepReplyBuffer(std::string&& buffer);

// Frees the kept buffer (the panel closed: nothing will be received for it for a while).
void ReleaseReplyBuffer();

constexpr std::size_t kKeptReplyMinimum = 1024 * 1024;
constexpr std::size_t kKeptReplyMaximum = 256 * 1024 * 1024;
