/*
 * Holds the fixed values of a firmware update against literals: the slot table with its size
 * limits, the refusal text for an oversized image, the byte layout of the chunk header and the
 * text fields of a job. The slot number is the index into the table, while the device is told the
 * image id, which is a single bit.
 */
#include "update/FwImageInfo.h"

#include <gtest/gtest.h>

#include "update/FwChunkHeader.h"
#include "update/FwJob.h"

namespace {

TEST(FwImageInfoTest, SlotTableAndBounds) {
    struct Row {
        const char* name;
        uint32_t id;
        uint32_t address;
        uint32_t bound;
    };
    // The id is 1 shifted left by the slot. BIOS, ARM and DSP adjoin in flash: ARM starts at
    // 0x100000 and may take 0x300000 bytes, which ends where DSP begins at 0x400000. FPGA has no
    // flash address.
    const Row rows[] = {{"BIOS", 1, 0x00000000, 0x100000},
                        {"ARM", 2, 0x00100000, 0x300000},
                        {"DSP", 4, 0x00400000, 0x100000},
                        {"FPGA", 8, 0xFFFFFFFF, 0x400000}};
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        const FwImageInfo* info = FindImageInfo(slot);
        ASSERT_NE(info, nullptr);
        const Row& row = rows[slot];
        EXPECT_EQ(info->name, row.name);
        EXPECT_EQ(GetSlotName(slot), row.name);
        EXPECT_EQ(info->imageId, row.id);
        EXPECT_EQ(info->flashAddress, row.address);
        EXPECT_TRUE(FitsSlot(*info, row.bound));
        // The bound itself still fits; one byte more does not.
        EXPECT_FALSE(FitsSlot(*info, row.bound + 1ULL));
    }
    for (const int32_t slot : {-1, 4, FwJob::kNoSlot}) {
        EXPECT_EQ(FindImageInfo(slot), nullptr);
        EXPECT_EQ(GetSlotName(slot), "");
    }
}

TEST(FwImageInfoTest, RefusalNamesFileSizeAndBound) {
    // The DSP bound is 0x100000, or 1048576, so this is the smallest size that is refused.
    EXPECT_EQ(
        ImageTooLargeText(*FindImageInfo(2), "./dsp.bin", 1048577),
        "image too large: \"./dsp.bin\" has 1048577 bytes, the DSP image may have at most 1048576 bytes");
}

TEST(FwChunkHeaderTest, FourBigEndianWords) {
    FwChunkHeader header;
    header.imageId = 8;
    header.totalSize = 1000;
    header.offset = 0x01020304;
    header.flashAddress = kNoFlashAddress;
    uint8_t bytes[FwChunkHeader::kBytes];
    header.Store(bytes);
    // 1000 is 0x03E8 and is stored as 00 00 03 E8.
    const uint8_t expected[FwChunkHeader::kBytes] = {0, 0, 0, 8, 0,    0,    0x03, 0xE8,
                                                     1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(bytes, bytes + FwChunkHeader::kBytes, expected));
}

TEST(FwJobTest, StartsZeroFilledAndKeepsTextsTerminated) {
    FwJob job{};
    EXPECT_EQ(job.slot, 0);
    EXPECT_EQ(job.succeeded, 0);
    EXPECT_EQ(job.SerialNo(), "");

    // One character less than the field, which leaves room for the terminating zero. A longer text
    // is refused and the old one kept, not cut to fit.
    const std::string longest(FwJob::kHostChars - 1, 'h');
    EXPECT_TRUE(job.SetHost(longest));
    EXPECT_EQ(job.Host(), longest);
    EXPECT_FALSE(job.SetHost(longest + "h"));
    EXPECT_EQ(job.Host(), longest);
    EXPECT_TRUE(job.SetHost("10.0.0.1"));
    EXPECT_EQ(job.Host(), "10.0.0.1");
    // The address has 8 characters, so its terminator is at index 8. A zero at index 9 shows that
    // the rest of the field was cleared too.
    EXPECT_EQ(job.host[9], '\0');  // the longer text before is gone

    EXPECT_FALSE(job.SetImagePath(std::string(FwJob::kPathChars, 'p')));
    EXPECT_EQ(job.ImagePath(), "");
}

}  // namespace
