// The reply buffer kept between requests: only buffers worth keeping stay, the larger one wins, and
// whoever takes it gets an empty string with its room.

#include <gtest/gtest.h>

#include <string>

#include "net/ReplyBuffer.hpp"

namespace {

std::string BufferOf(std::size_t capacity, char fill) {
    std::string buffer;
    buffer.reserve(capacity);
    buffer.assign(capacity / 2, fill);
    return buffer;
}

TEST(ReplyBuffer, KeepsTheLargestWorthKeepingAndHandsItOutEmptyOnce) {
    ReleaseReplyBuffer();
    EXPECT_LT(TakeReplyBuffer().capacity(), kKeptReplyMinimum);

    KeepReplyBuffer(BufferOf(kKeptReplyMinimum / 2, 'a')); // too small to be worth it
    EXPECT_LT(TakeReplyBuffer().capacity(), kKeptReplyMinimum);

    KeepReplyBuffer(BufferOf(2 * kKeptReplyMinimum, 'b'));
    KeepReplyBuffer(BufferOf(kKeptReplyMinimum + 1, 'c')); // smaller than the kept one
    std::string taken = TakeReplyBuffer();
    EXPECT_TRUE(taken.empty());
    EXPECT_GE(taken.capacity(), 2 * kKeptReplyMinimum);
    EXPECT_LT(TakeReplyBuffer().capacity(), kKeptReplyMinimum); // given out once only

    KeepReplyBuffer(std::move(taken));
    ReleaseReplyBuffer();
    EXPECT_LT(TakeReplyBuffer().capacity(), kKeptReplyMinimum);
}

} // namespace
