/*
 * Feeds whole, broken and late firmware uploads into a FirmwareTransfer and reads the outcome from
 * its status record. Chunk and Finish build the raw items, and Upload sends a complete image made
 * of chunks. The normal order of calls is Start, AcceptChunk with rising offsets, Finish, then
 * Advance, with faults set before Start. Times are plain numbers passed in by the tests, so
 * flashing, erasing and late counting are stepped through without waiting. A refused item shows as
 * an error code in the record, while the bytes taken before it stay counted.
 */
#include "sim/FirmwareTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/FirmwareImages.h"
#include "uecp/core/BigEndian.h"

namespace sim {
namespace {

// These times give round results: a 1000-byte image is written at one byte per millisecond, and a
// quarter of either time covers 512 bytes of a 2048-byte image.
constexpr int32_t kFlashMs = 1000;
constexpr int32_t kEraseMs = 400;

// Nothing is checked here, so a test can build a chunk with a wrong total, offset, address or
// length. Each data byte is the low byte of its own place in the image, which makes misplaced data
// visible: the byte at 999 is 999 - 768 = 231.
std::vector<uint8_t> Chunk(uint32_t image_id, uint32_t total, uint32_t offset, uint32_t flash_address,
                           int32_t data_bytes) {
    std::vector<uint8_t> item(static_cast<size_t>(kChunkHeaderBytes + data_bytes));
    Uecp::StoreBe32(item.data(), image_id);
    Uecp::StoreBe32(item.data() + 4, total);
    Uecp::StoreBe32(item.data() + 8, offset);
    Uecp::StoreBe32(item.data() + 12, flash_address);
    uint8_t* out = item.data() + kChunkHeaderBytes;
    for (int32_t i = 0; i < data_bytes; ++i) {
        out[i] = static_cast<uint8_t>(offset + static_cast<uint32_t>(i));
    }
    return item;
}

std::vector<uint8_t> Finish(uint32_t image_id) {
    std::vector<uint8_t> item(kFinishItemBytes);
    Uecp::StoreBe32(item.data(), image_id);
    return item;
}

// Sends a whole image of the slot in chunks of 204 bytes.
void Upload(FirmwareTransfer& transfer, int32_t slot, uint32_t total) {
    const FirmwareImage& image = ImageAtSlot(slot);
    transfer.Start();
    for (uint32_t offset = 0; offset < total; offset += kMaxChunkBytes) {
        // The last chunk carries what is left: 2048 bytes go out as ten chunks of 204 and one of
        // 8.
        const auto bytes = static_cast<int32_t>(std::min<uint32_t>(kMaxChunkBytes, total - offset));
        const std::vector<uint8_t> item = Chunk(image.image_id, total, offset, image.flash_address, bytes);
        transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
    }
}

TEST(FirmwareTransferTest, StatusRecordIsSevenBigEndianWords) {
    DeviceStatusRecord status;
    status.image_id = 2;
    status.total_size = 1000;
    status.received_size = 408;
    status.chunk_count = 2;
    status.state = FwState::kReceiving;
    status.error_code = -11;
    status.flash_progress = kErasingFlag | 512;
    // Worked from the values above: 1000 is 0x03E8, 408 is 0x0198, -11 in two's complement is
    // 0xFFFFFFF5, and the erasing flag in bit 31 joined with 512 is 0x80000200.
    const std::vector<uint8_t> expected = {0, 0, 0, 2, 0, 0, 0x03, 0xE8, 0,    0,    0x01, 0x98, 0,    0,
                                           0, 2, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xF5, 0x80, 0,    0x02, 0};
    const auto bytes = status.ToBytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(FirmwareTransferTest, UploadOfThousandBytesRunsThroughEveryStateToCompleted) {
    FirmwareTransfer transfer(kFlashMs, kEraseMs);
    const FirmwareImage& arm = ImageAtSlot(1);
    transfer.Start();
    EXPECT_EQ(transfer.Status().state, FwState::kWaiting);
    const uint32_t offsets[] = {0, 204, 408, 612, 816};
    for (uint32_t offset : offsets) {
        // 816 + 184 = 1000, so only this chunk fills the image and turns the state to received.
        const int32_t bytes = offset == 816 ? 184 : 204;
        const std::vector<uint8_t> item = Chunk(arm.image_id, 1000, offset, arm.flash_address, bytes);
        const ChunkInfo info = transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
        EXPECT_EQ(info.offset, offset);
        EXPECT_EQ(info.data_bytes, bytes);
        EXPECT_EQ(transfer.Status().received_size, offset + static_cast<uint32_t>(bytes));
        EXPECT_EQ(transfer.Status().state, offset == 816 ? FwState::kReceived : FwState::kReceiving);
    }
    EXPECT_EQ(transfer.Status().chunk_count, 5U);
    ASSERT_EQ(transfer.Image().size(), 1000U);
    EXPECT_EQ(transfer.Image()[999], static_cast<uint8_t>(999));

    const std::vector<uint8_t> finish = Finish(arm.image_id);
    // Flashing time counts from the 5000 passed here, not from zero: half of kFlashMs later, 500
    // of the 1000 bytes are written.
    transfer.Finish(finish.data(), kFinishItemBytes, 5000);
    EXPECT_EQ(transfer.Status().state, FwState::kFlashing);
    EXPECT_EQ(transfer.Status().flash_progress, 0U);
    transfer.Advance(5000 + kFlashMs / 2);
    EXPECT_EQ(transfer.Status().flash_progress, 500U);
    EXPECT_EQ(transfer.Status().state, FwState::kFlashing);
    transfer.Advance(5000 + kFlashMs);
    EXPECT_EQ(transfer.Status().state, FwState::kCompleted);
    EXPECT_EQ(transfer.Status().flash_progress, 1000U);
    EXPECT_EQ(transfer.Status().error_code, DeviceError::kNone);
}

TEST(FirmwareTransferTest, FpgaErasesWithBit31BeforeWriting) {
    FirmwareTransfer transfer(kFlashMs, kEraseMs);
    Upload(transfer, 3, 2048);
    const std::vector<uint8_t> finish = Finish(kFpgaImageId);
    transfer.Finish(finish.data(), kFinishItemBytes, 0);
    // Nothing is erased yet, so the word holds just the flag. At 100 of 400 ms a quarter, 512 of
    // 2048 bytes, is erased with bit 31 still set. After the erase the count starts again from
    // zero without the flag: 250 of 1000 ms gives 512 bytes written.
    EXPECT_EQ(transfer.Status().flash_progress, kErasingFlag);
    transfer.Advance(kEraseMs / 4);
    EXPECT_EQ(transfer.Status().flash_progress, kErasingFlag | 512);
    transfer.Advance(kEraseMs + kFlashMs / 4);
    EXPECT_EQ(transfer.Status().flash_progress, 512U);
    transfer.Advance(kEraseMs + kFlashMs);
    EXPECT_EQ(transfer.Status().state, FwState::kCompleted);
}

TEST(FirmwareTransferTest, NeverCompleteStallsShortOfTheEnd) {
    FirmwareTransfer transfer(kFlashMs, kEraseMs);
    transfer.SetFaults(std::nullopt, true);
    Upload(transfer, 2, 1000);
    // 4 is the id of the image in slot 2; another image's id would set kFinishImage and flashing
    // would not begin.
    const std::vector<uint8_t> finish = Finish(4);
    transfer.Finish(finish.data(), kFinishItemBytes, 0);
    // Even a hundred times the flash time leaves progress at 99 percent, 990 of 1000 bytes.
    transfer.Advance(100 * kFlashMs);
    EXPECT_EQ(transfer.Status().state, FwState::kFlashing);
    EXPECT_EQ(transfer.Status().flash_progress, 990U);
}

TEST(FirmwareTransferTest, DeviceErrorFaultFiresAtItsPercentage) {
    FirmwareTransfer transfer(kFlashMs, kEraseMs);
    // The percentage is bytes received against the total, judged with the new chunk counted: 204
    // of 1000 is 20.4 and stays below 40, while 408 is 40.8 and sets the error. The chunk that
    // trips the fault therefore still counts, and the record stays at 408.
    transfer.SetFaults(DeviceErrorFault{-11, 40}, false);
    const FirmwareImage& arm = ImageAtSlot(1);
    transfer.Start();
    std::vector<uint8_t> item = Chunk(arm.image_id, 1000, 0, arm.flash_address, 204);
    transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
    EXPECT_EQ(transfer.Status().error_code, DeviceError::kNone);  // 20 %
    item = Chunk(arm.image_id, 1000, 204, arm.flash_address, 204);
    transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
    EXPECT_EQ(transfer.Status().error_code, -11);  // 40 %
    // A transfer in error takes no more chunks and never flashes.
    item = Chunk(arm.image_id, 1000, 408, arm.flash_address, 204);
    transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
    EXPECT_EQ(transfer.Status().received_size, 408U);
}

// The make field is a plain function pointer, which a lambda converts to only while it captures
// nothing, so each case spells out its values as literals.
struct BadChunkCase {
    const char* what;
    std::vector<uint8_t> (*make)();
    int32_t error;
};

class FirmwareTransferBadChunkTest : public testing::TestWithParam<BadChunkCase> {};

// Each case follows a good first chunk of 204 bytes of a 1000-byte ARM image.
TEST_P(FirmwareTransferBadChunkTest, SetsTheDeviceErrorAndKeepsWhatArrived) {
    FirmwareTransfer transfer(kFlashMs, kEraseMs);
    transfer.Start();
    // These literals must match the ARM slot's id and flash address, or this chunk is refused and
    // the cases no longer start from a good transfer. After it, the next offset in sequence is
    // 204.
    const std::vector<uint8_t> first = Chunk(2, 1000, 0, 0x00100000, 204);
    transfer.AcceptChunk(first.data(), static_cast<int32_t>(first.size()));
    const std::vector<uint8_t> bad = GetParam().make();
    transfer.AcceptChunk(bad.data(), static_cast<int32_t>(bad.size()));
    EXPECT_EQ(transfer.Status().error_code, GetParam().error) << GetParam().what;
    EXPECT_EQ(transfer.Status().received_size, 204U);
    EXPECT_EQ(transfer.Image().size(), 204U);
}

// Several cases break more than one rule, so they also pin which error wins. "past the end" sends
// 816 bytes, over the chunk limit and also past 1000, and the length error is reported. "beyond
// total" changes the total to 300 and runs to 404, and the changed image wins over the offset.
// "over the slot bound" changes the total too, but there the size bound wins. Reordering the
// checks in AcceptChunk can therefore fail these cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareTransferBadChunkTest,
    testing::Values(
        BadChunkCase{"gap", [] { return Chunk(2, 1000, 408, 0x00100000, 204); }, DeviceError::kOffset},
        BadChunkCase{"repeat", [] { return Chunk(2, 1000, 0, 0x00100000, 204); }, DeviceError::kOffset},
        BadChunkCase{"past the end", [] { return Chunk(2, 1000, 204, 0x00100000, 204 * 4); },
                     DeviceError::kChunkLength},
        BadChunkCase{"beyond total", [] { return Chunk(2, 300, 204, 0x00100000, 200); },
                     DeviceError::kImageChanged},
        BadChunkCase{"other image", [] { return Chunk(4, 1000, 204, 0x00400000, 204); },
                     DeviceError::kImageChanged},
        BadChunkCase{"unknown image", [] { return Chunk(3, 1000, 204, 0x00100000, 204); },
                     DeviceError::kUnknownImage},
        BadChunkCase{"wrong flash address", [] { return Chunk(2, 1000, 204, 0x00400000, 204); },
                     DeviceError::kFlashAddress},
        BadChunkCase{"header only", [] { return Chunk(2, 1000, 204, 0x00100000, 0); },
                     DeviceError::kChunkLength},
        BadChunkCase{"over the slot bound", [] { return Chunk(2, 0x300001, 204, 0x00100000, 204); },
                     DeviceError::kImageSize}),
    [](const testing::TestParamInfo<BadChunkCase>& param_info) {
        // GoogleTest wants only letters, digits and underscores in a case name, so "past the end"
        // becomes past_the_end. Two cases with the same text would clash.
        std::string name = param_info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(FirmwareTransferTest, OffsetPastTheTotalOnTheLastChunkIsRefused) {
    FirmwareTransfer transfer(kFlashMs, kEraseMs);
    transfer.Start();
    // The length alone is acceptable here; it is the end, 0 + 101 against a total of 100, that
    // gets the chunk refused, even as the first one.
    const std::vector<uint8_t> item = Chunk(2, 100, 0, 0x00100000, 101);
    transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
    EXPECT_EQ(transfer.Status().error_code, DeviceError::kOffset);
}

TEST(FirmwareTransferTest, FinishFlashesOnlyACompleteConsistentImage) {
    struct Case {
        const char* what;
        uint32_t sent_bytes;
        std::vector<uint8_t> finish;
        int32_t error;
    };
    // The total is 1000 in each case and only the bytes sent differ: 408 stops after two chunks,
    // and 0 sends nothing after Start. The short item has three bytes, too few for the id's word.
    const Case cases[] = {
        {"incomplete", 408, Finish(2), DeviceError::kIncomplete},
        {"nothing sent", 0, Finish(2), DeviceError::kIncomplete},
        {"other image", 1000, Finish(4), DeviceError::kFinishImage},
        {"short item", 1000, {0, 0, 2}, DeviceError::kFinishImage},
        {"complete", 1000, Finish(2), DeviceError::kNone},
    };
    for (const Case& c : cases) {
        FirmwareTransfer transfer(kFlashMs, kEraseMs);
        transfer.Start();
        for (uint32_t offset = 0; offset < c.sent_bytes; offset += 204) {
            const std::vector<uint8_t> item = Chunk(
                2, 1000, offset, 0x00100000, static_cast<int32_t>(std::min<uint32_t>(204, 1000 - offset)));
            transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
        }
        transfer.Finish(c.finish.data(), static_cast<int32_t>(c.finish.size()), 0);
        EXPECT_EQ(transfer.Status().error_code, c.error) << c.what;
        // Comparing the two conditions covers both directions: flashing must begin without an
        // error and must not begin with one.
        EXPECT_EQ(transfer.Status().state == FwState::kFlashing, c.error == DeviceError::kNone) << c.what;
    }
}

TEST(FirmwareTransferTest, ChunkWithoutStartIsAnError) {
    FirmwareTransfer transfer(kFlashMs, kEraseMs);
    const std::vector<uint8_t> item = Chunk(2, 1000, 0, 0x00100000, 204);
    transfer.AcceptChunk(item.data(), static_cast<int32_t>(item.size()));
    EXPECT_EQ(transfer.Status().error_code, DeviceError::kNoTransfer);
    // Start wipes the error left by the refused chunk, so a transfer can begin after one.
    transfer.Start();
    EXPECT_EQ(transfer.Status().error_code, DeviceError::kNone);
}

// The last chunk shows in the record only late_count_ms after it was taken (one millisecond
// short it does not), and a finish item that comes first is taken all the same.
TEST(FirmwareTransferTest, ALateCountedLastChunkShowsOnlyWhenItsTimeHasCome) {
    constexpr int32_t kLateMs = 300;
    constexpr uint64_t kTakenMs = 5000;
    const FirmwareImage& arm = ImageAtSlot(1);
    for (const bool finish_first : {false, true}) {
        SCOPED_TRACE(finish_first);
        FirmwareTransfer transfer(kFlashMs, kEraseMs, kLateMs);
        transfer.Start();
        const std::vector<uint8_t> first = Chunk(arm.image_id, 408, 0, arm.flash_address, 204);
        const std::vector<uint8_t> last = Chunk(arm.image_id, 408, 204, arm.flash_address, 204);
        transfer.AcceptChunk(first.data(), static_cast<int32_t>(first.size()), kTakenMs);
        EXPECT_EQ(transfer.Status().received_size, 204U);  // only the last chunk is late
        transfer.AcceptChunk(last.data(), static_cast<int32_t>(last.size()), kTakenMs);
        // The chunk taken at 5000 falls due at 5300, so at 5299 the record still shows 204 bytes.
        transfer.Advance(kTakenMs + kLateMs - 1);
        EXPECT_EQ(transfer.Status().received_size, 204U);
        EXPECT_EQ(transfer.Status().state, FwState::kReceiving);
        if (finish_first) {
            const std::vector<uint8_t> finish = Finish(arm.image_id);
            // This comes at 5001, 299 ms before the last chunk falls due. Finish has to count the
            // held chunk at once; going by the 204 of 408 bytes shown, it would report the image
            // as incomplete.
            transfer.Finish(finish.data(), kFinishItemBytes, kTakenMs + 1);
            EXPECT_EQ(transfer.Status().state, FwState::kFlashing);
            EXPECT_EQ(transfer.Status().error_code, DeviceError::kNone);
        } else {
            transfer.Advance(kTakenMs + kLateMs);
            EXPECT_EQ(transfer.Status().state, FwState::kReceived);
        }
        EXPECT_EQ(transfer.Status().received_size, 408U);
        EXPECT_EQ(transfer.Status().chunk_count, 2U);
    }
}

}  // namespace
}  // namespace sim
