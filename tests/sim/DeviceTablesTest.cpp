// The simulator's image table and status record are written apart from the updater's on
// purpose; this is where the two must meet.
#include <gtest/gtest.h>

#include "sim/FirmwareImages.h"
#include "sim/FirmwareStatus.h"
#include "update/FwImageInfo.h"
#include "update/FwStatus.h"

namespace {

TEST(DeviceTables, ImageTablesAgreeSlotBySlot) {
    // The count has to match before the loop runs, because the slot number indexes the simulator's
    // table too. ASSERT ends the test here, where EXPECT would go on to ask ImageAtSlot for a slot
    // it may lack.
    ASSERT_EQ(sim::kImageCount, kFwSlotCount);
    EXPECT_EQ(sim::kNoFlashAddress, ::kNoFlashAddress);
    EXPECT_EQ(sim::kFpgaImageId, ::kFpgaImageId);
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        const sim::FirmwareImage& device = sim::ImageAtSlot(slot);
        const FwImageInfo* updater = FindImageInfo(slot);
        ASSERT_NE(updater, nullptr);
        EXPECT_EQ(device.slot, slot);
        EXPECT_EQ(device.name, updater->name);
        EXPECT_EQ(device.image_id, updater->imageId);
        EXPECT_EQ(device.flash_address, updater->flashAddress);
        EXPECT_EQ(device.max_bytes, updater->maxImageBytes);
        // Looking up the updater's id in the simulator's table must lead back to the slot it came
        // from. An id held by two slots could pass the field checks above but would fail here for
        // one of them.
        ASSERT_TRUE(sim::FindImage(updater->imageId).has_value());
        EXPECT_EQ(sim::FindImage(updater->imageId)->slot, slot);
    }
}

TEST(DeviceTables, StatusRecordReadsBackWordByWord) {
    // Decode gets a bare pointer with no length, so the two record sizes have to be equal before
    // it may read the array.
    ASSERT_EQ(sim::kStatusRecordBytes, FwStatus::kBytes);
    EXPECT_EQ(sim::kErasingFlag, FwStatus::kErasingFlag);
    EXPECT_EQ(static_cast<int32_t>(sim::FwState::kWaiting), FW_STATE_WAITING);
    EXPECT_EQ(static_cast<int32_t>(sim::FwState::kReceiving), FW_STATE_RECEIVING);
    EXPECT_EQ(static_cast<int32_t>(sim::FwState::kReceived), FW_STATE_RECEIVED);
    EXPECT_EQ(static_cast<int32_t>(sim::FwState::kFlashing), FW_STATE_FLASHING);
    EXPECT_EQ(static_cast<int32_t>(sim::FwState::kCompleted), FW_STATE_COMPLETED);

    // Every word distinct and with a different byte in each position, so a swapped or
    // shifted word shows.
    sim::DeviceStatusRecord record;
    record.image_id = 0x01020304;
    record.total_size = 0x11121314;
    record.received_size = 0x21222324;
    record.chunk_count = 0x31323334;
    record.state = sim::FwState::kFlashing;
    record.error_code = sim::DeviceError::kOffset;
    // Flag and byte count share this word: the result is 0x80515253, and the updater has to hand
    // back both parts untouched.
    record.flash_progress = sim::kErasingFlag | 0x00515253;
    const auto bytes = record.ToBytes();
    const FwStatus read = FwStatus::Decode(bytes.data());
    EXPECT_EQ(read.firstWord, record.image_id);
    // The record's sizes are unsigned and the updater's signed; 0x11121314 lies below 2^31, so the
    // cast keeps its value.
    EXPECT_EQ(read.totalSize, static_cast<int32_t>(record.total_size));
    EXPECT_EQ(read.receivedSize, static_cast<int32_t>(record.received_size));
    EXPECT_EQ(read.fourthWord, record.chunk_count);
    EXPECT_EQ(read.state, FW_STATE_FLASHING);
    EXPECT_EQ(read.errorCode, sim::DeviceError::kOffset);
    EXPECT_EQ(read.flashProgress, record.flash_progress);
}

}  // namespace
