/*
 * Tests for low-level host routines: BNFillMemory, DBPrintf debug output together with the copy
 * that GS::TakeDebugOutput returns, and GS::MemoryManager allocation.
 */
#include "GS/Root.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(Root, FillMemorySetsEveryByte) {
    unsigned char block[120];
    for (unsigned char& b : block)
        b = 0xAB;
    // Filling only bytes 1 to 118 of a 0xAB block checks that every byte in range is set and that
    // bytes 0 and 119 stay untouched.
    BNFillMemory(block + 1, 118, 0);
    EXPECT_EQ(block[0], 0xAB);
    EXPECT_EQ(block[119], 0xAB);
    for (int k = 1; k < 119; ++k)
        ASSERT_EQ(block[k], 0) << k;
}

TEST(Root, DebugOutputIsFormattedAndKept) {
    // Called first to drop anything kept from earlier output, so the later comparison sees only
    // this test's text.
    GS::TakeDebugOutput();
    testing::internal::CaptureStderr();
    DBPrintf("Abnormal add-on termination (\"%s\")", "/opt/x/MivoArchicad.so");
    DBPrintf("\n");
    // Text is split across calls: stderr gets one prefixed line per completed line, while the kept
    // copy is the plain concatenation.
    DBPrintf("two %d\nlines", 2);
    DBPrintf(" continued\n");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GS::TakeDebugOutput(),
              "Abnormal add-on termination (\"/opt/x/MivoArchicad.so\")\ntwo 2\nlines continued\n");
    EXPECT_EQ(printed, "[host-debug] Abnormal add-on termination (\"/opt/x/MivoArchicad.so\")\n"
                       "[host-debug] two 2\n[host-debug] lines continued\n");
    // TakeDebugOutput empties what it returns, so a second call gives nothing.
    EXPECT_EQ(GS::TakeDebugOutput(), "");
}

TEST(Root, MemoryManagerGivesUsableBlocks) {
    void* block = GS::MemoryManager::Allocate(64);
    ASSERT_NE(block, nullptr);
    BNFillMemory(block, 64, 0x5A);
    EXPECT_EQ(static_cast<unsigned char*>(block)[63], 0x5A);
    GS::MemoryManager::Free(block);
}
