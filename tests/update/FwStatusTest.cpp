/*
 * Checks how a status record is decoded from its 28 bytes and turned into the line the operator
 * reads. The state selects the text, and the sending and flashing texts add a percentage of the
 * total size. That percentage is computed in signed 32-bit arithmetic which wraps, so odd records
 * give odd but defined numbers.
 */
#include "update/FwStatus.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <ostream>
#include <string>

#include "uecp/core/BigEndian.h"

namespace {

// The image id matters only while flashing, where bit 31 of the flash word marks the erase phase
// for the FPGA alone.
struct ProgressCase {
    const char* name;
    uint32_t image_id;
    int32_t state;
    int32_t total;
    int32_t received;
    uint32_t flash;
    const char* text;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressTextTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTextTest, ReadsAsTheDeviceReportsIt) {
    const ProgressCase& c = GetParam();
    FwStatus status;
    status.state = c.state;
    status.totalSize = c.total;
    status.receivedSize = c.received;
    status.flashProgress = c.flash;
    EXPECT_EQ(ProgressText(status, c.image_id), c.text);
}

// Worked values: 0x80000200 without bit 31 is 512, which is 25% of 2048. For ARM the bit stays in,
// but 0x80000400 x 100 keeps only 102400 in 32 bits, and that divided by 2048 is 50. In
// "ProductWraps", -1294967296 / 100000000 is cut to -12.
INSTANTIATE_TEST_SUITE_P(
    Records, ProgressTextTest,
    testing::Values(ProgressCase{"Waiting", 2, 0, 1000, 0, 0, "waiting"},
                    ProgressCase{"Sending", 2, 1, 1000, 408, 0, "sending data: 40%"},
                    ProgressCase{"SendingWithoutTotal", 2, 1, 0, 408, 0, "sending data: 0%"},
                    ProgressCase{"Received", 2, 2, 1000, 1000, 0, "image transfer completed."},
                    ProgressCase{"ErasingFpga", 8, 3, 2048, 2048, 0x80000200, "erasing FPGA chip: 25%"},
                    ProgressCase{"WritingFpga", 8, 3, 2048, 2048, 1536, "writing to flash: 75%"},
                    ProgressCase{"WritingArm", 2, 3, 2048, 2048, 1024, "writing to flash: 50%"},
                    // Not the FPGA: bit 31 is part of the number, and x 100 wraps it away.
                    ProgressCase{"ArmWithEraseBit", 2, 3, 2048, 2048, 0x80000400, "writing to flash: 50%"},
                    ProgressCase{"FlashWithoutTotal", 8, 3, 0, 0, 0x80000200, "erasing FPGA chip: 0%"},
                    ProgressCase{"Completed", 2, 4, 1000, 1000, 1000, "flashing completed."},
                    ProgressCase{"UnknownState", 2, 7, 1000, 1000, 0, "?"},
                    ProgressCase{"NegativeState", 2, -1, 1000, 1000, 0, "?"},
                    // Not clamped to 0..100.
                    ProgressCase{"MoreThanTotal", 2, 1, 100, 250, 0, "sending data: 250%"},
                    // 30000000 x 100 wraps to -1294967296 in 32 bits.
                    ProgressCase{"ProductWraps", 2, 1, 100000000, 30000000, 0, "sending data: -12%"}),
    [](const testing::TestParamInfo<ProgressCase>& param_info) { return param_info.param.name; });

TEST(ProgressPercentTest, SignedThirtyTwoBitArithmetic) {
    EXPECT_EQ(ProgressPercent(408, 1000), 40);
    EXPECT_EQ(ProgressPercent(-408, 1000), -40);  // truncated toward zero
    // A total of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(ProgressPercent(5, 0), 0);
    EXPECT_EQ(ProgressPercent(1, -3), -33);
    // 0x60000000 x 100 wraps to INT32_MIN; dividing that by -1 must not trap.
    EXPECT_EQ(ProgressPercent(0x60000000, -1), INT32_MIN);
}

TEST(FwStatusTest, DecodesSevenBigEndianWords) {
    std::array<uint8_t, FwStatus::kBytes> bytes{};
    // All seven words differ, so two swapped fields cannot go unnoticed. The error code is read as
    // signed, and the flash word stays unsigned to keep bit 31.
    const std::array<uint32_t, 7> words{0x01020304, 1000, 408, 0x0A0B0C0D, 3, 0xFFFFFFF5, 0x80000200};
    for (size_t i = 0; i < words.size(); ++i) {
        Uecp::StoreBe32(bytes.data() + 4 * i, words[i]);
    }
    const FwStatus status = FwStatus::Decode(bytes.data());
    EXPECT_EQ(status.firstWord, 0x01020304U);
    EXPECT_EQ(status.totalSize, 1000);
    EXPECT_EQ(status.receivedSize, 408);
    EXPECT_EQ(status.fourthWord, 0x0A0B0C0DU);
    EXPECT_EQ(status.state, FW_STATE_FLASHING);
    EXPECT_EQ(status.errorCode, -11);
    EXPECT_EQ(status.flashProgress, 0x80000200U);
}

}  // namespace
