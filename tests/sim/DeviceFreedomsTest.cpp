// What a device may choose where the protocol leaves it free: how it frames, acknowledges and
// answers, what its status record shows after the finish item, and what it tells about itself.
#include <gtest/gtest.h>

#include "sim/FreedomOptionText.h"
#include "tests/sim/SimDeviceFixture.h"

namespace sim {
namespace {

using CUECP::CuecpFunction;
using CUECP::FunctionType;

// Upload takes 2 for this image, while the check for the flashed copy further down asks
// FlashedImage for 1, so the two numberings must not be mixed.
constexpr uint32_t kArmImage = 2;
constexpr uint32_t kArmAddress = 0x00100000;
// Even, so that half-way through flashing is exactly 500 bytes.
constexpr uint32_t kImageBytes = 1000;

// The ADD and CRC fields of a delimited frame without stuffed bytes in them.
uint16_t FieldAt(const std::vector<uint8_t>& frame, size_t at) {
    // High byte first: 0x12 followed by 0x34 gives 0x1234. Nothing checks the length, so the frame
    // must hold at least at + 2 bytes, and a stuffed byte before that place would shift the field.
    return static_cast<uint16_t>((frame[at] << 8) | frame[at + 1]);
}

// Each read is answered by two frames, so two reads give four. With every second frame carrying
// the wildcard, it falls on the second and fourth, and the others must keep a computed CRC.
TEST_F(SimDeviceTest, FramesCarryTheDevicesOwnAddressAndEveryNthTheWildcardCrc) {
    options_.freedoms.address = 0x1234;
    options_.freedoms.wildcard_crc_every = 2;
    std::vector<uint16_t> crcs;
    for (int i = 0; i < 2; ++i) {
        const DeviceResponse response = SendNext(*simtest::DataRead(simtest::kItemSerialNo, 31));
        ASSERT_EQ(simtest::ParseAll(response).size(), 2U);  // both still read as good frames
        for (const OutgoingFrame& frame : response.frames) {
            EXPECT_EQ(FieldAt(frame.bytes, Uecp::kOffsetAddress), 0x1234);
            // Counted from the frame's end, because the two frames of a response need not be
            // equally long.
            crcs.push_back(FieldAt(frame.bytes, frame.bytes.size() - Uecp::kTrailerLength));
        }
    }
    ASSERT_EQ(crcs.size(), 4U);
    EXPECT_NE(crcs[0], Uecp::kWildcardCrc);
    EXPECT_EQ(crcs[1], Uecp::kWildcardCrc);
    EXPECT_NE(crcs[2], Uecp::kWildcardCrc);
    EXPECT_EQ(crcs[3], Uecp::kWildcardCrc);
}

TEST_F(SimDeviceTest, ARefusalCarriesTheExtraByteTheDeviceChose) {
    struct Case {
        NackExtra extra;
        std::vector<uint8_t> ack;
    };
    constexpr uint8_t kSequence = 9;
    // The value beside the kind counts only for kValue: the first case holds 0 there and still
    // expects the sequence number 9, and kNone shortens the data to two bytes.
    const std::vector<Case> cases = {
        {{NackExtra::Kind::kSequence, 0}, {Uecp::kMecAck, AckCode::kParameterOutOfRange, kSequence}},
        {{NackExtra::Kind::kNone, 0}, {Uecp::kMecAck, AckCode::kParameterOutOfRange}},
        {{NackExtra::Kind::kValue, 0x42}, {Uecp::kMecAck, AckCode::kParameterOutOfRange, 0x42}},
    };
    for (const Case& c : cases) {
        options_.freedoms.nack_extra = c.extra;
        // The options are read when a device is built, so the old one has to go before the next
        // case's choice can show.
        device_.reset();
        // Set again for each case, since the first one expects this very number back in the
        // refusal.
        sequence_ = kSequence;
        const auto frames = simtest::ParseAll(SendNext(*simtest::DataRead(12345, 4)));  // no such item
        ASSERT_EQ(frames.size(), 1U);
        // Comparing the whole data also catches a byte too many or too few, which a check of the
        // code alone would miss.
        EXPECT_EQ(std::vector<uint8_t>(frames[0]->Data(), frames[0]->Data() + frames[0]->Size()), c.ack)
            << static_cast<int>(c.extra.kind);
    }
}

TEST_F(SimDeviceTest, AnAnswerWaitsItsDelayAfterTheAcknowledgement) {
    options_.freedoms.answer_delay_ms = 40;
    options_.faults.ack_delay_ms = 7;
    const DeviceResponse response = SendNext(*simtest::DataRead(simtest::kItemSerialNo, 31));
    ASSERT_EQ(response.frames.size(), 2U);
    // The two delays stay separate: the answer carries 40, not 47, because its wait starts from
    // the acknowledgement.
    EXPECT_EQ(response.frames[0].delay_ms, 7);
    EXPECT_EQ(response.frames[1].delay_ms, 40);
}

TEST_F(SimDeviceTest, AnUnacknowledgedRebootSendsNothingAndGoesAway) {
    options_.freedoms.reboot_unacknowledged = true;
    const DeviceResponse response = SendNext(*simtest::PostMessage(101));
    // With no frame to look at, the reboot flag is all the response tells its caller.
    EXPECT_TRUE(response.frames.empty());
    EXPECT_TRUE(response.reboot);
    EXPECT_FALSE(Device().IsOnline());
}

// After the finish item the record passes through the states of the path, each for its time
// (flashing for the flash time), then completes; an empty path completes at once.
TEST_F(SimDeviceTest, TheStatusRecordFollowsTheStatePathAfterTheFinishItem) {
    options_.flash_ms = 200;
    // The 0 beside kFlashing is not its duration; that state lasts flash_ms. The path therefore
    // takes 100 + 50 + 200 = 350 ms.
    options_.freedoms.state_path = {
        {FwState::kReceived, 100}, {FwState::kWaiting, 50}, {FwState::kFlashing, 0}};
    Upload(kArmImage, kArmAddress, std::vector<uint8_t>(kImageBytes, 0x5A));
    // Times on both sides of a change show that a state ends just before its limit: 99 is still
    // received, 100 is already waiting, 349 still flashing and 350 completed.
    const std::vector<std::pair<uint64_t, FwState>> expected = {
        {0, FwState::kReceived},   {99, FwState::kReceived},  {100, FwState::kWaiting},
        {150, FwState::kFlashing}, {349, FwState::kFlashing}, {350, FwState::kCompleted}};
    // Taken after the upload, so the times above count from the finish item whatever the clock
    // showed before.
    const uint64_t finished_at = now_ms_;
    for (const auto& [after, state] : expected) {
        now_ms_ = finished_at + after;
        EXPECT_EQ(ReadStatus().state, state) << after;
    }
    EXPECT_TRUE(Device().FlashedImage(1).has_value());

    // flash_ms is still 200 here and the clock does not move, yet the record must read completed:
    // the flash time counts only through a kFlashing entry in the path.
    options_.freedoms.state_path.clear();
    device_.reset();
    Upload(kArmImage, kArmAddress, std::vector<uint8_t>(kImageBytes, 0x5A));
    EXPECT_EQ(ReadStatus().state, FwState::kCompleted);
}

TEST_F(SimDeviceTest, TheStatusRecordShowsTheTotalAndProgressAsTheDeviceCounts) {
    struct Case {
        FlashProgress counting;
        uint32_t progress;  // half-way through flashing
    };
    // Only kHonest depends on the time passed; kBeyond gives 2001, more than the image holds, as a
    // device may report.
    const std::vector<Case> cases = {{FlashProgress::kHonest, kImageBytes / 2},
                                     {FlashProgress::kZero, 0},
                                     {FlashProgress::kTotal, kImageBytes},
                                     {FlashProgress::kBeyond, 2 * kImageBytes + 1}};
    options_.flash_ms = 200;
    // Holds for every case, so even the progress that equals the total must come from the image's
    // real size and not from the zero shown in the record.
    options_.freedoms.zero_total = true;
    for (const Case& c : cases) {
        options_.freedoms.flash_progress = c.counting;
        device_.reset();
        Upload(kArmImage, kArmAddress, std::vector<uint8_t>(kImageBytes, 0x5A));
        // 100 of the 200 ms of flashing, hence 500 of 1000 bytes for the honest count.
        now_ms_ += 100;
        // 28 bytes just reach the end of the progress word, which starts at offset 24.
        auto read = simtest::DataRead(simtest::kItemFwStatus, 28);
        ASSERT_EQ(Call(*read), 0);
        const uint8_t* record = CuecpFunction::FindParam("data", read->GetRetParams())->GetData();
        EXPECT_EQ(Uecp::LoadBe32(record + 4), 0U);           // total
        EXPECT_EQ(Uecp::LoadBe32(record + 8), kImageBytes);  // received
        EXPECT_EQ(Uecp::LoadBe32(record + 24), c.progress) << FlashProgressName(c.counting);
    }
}

TEST_F(SimDeviceTest, IdentityAnswersWhatTheDeviceChoseAndItem20StaysTheSerialNumber) {
    // Three different serial numbers, so that each answer shows which option it was taken from.
    options_.serial_no = "QDM05.0012345678-LONG";
    options_.identity.name = "sixteen chars ok";
    options_.identity.firmware = 0xDEADBEEF;
    options_.identity.rights = 0x12345678;
    options_.identity.info_serial_no = "other";
    options_.identity.function_serial_no = "fleet-same";
    // 93784 seconds, which is 1 day, 2 hours, 3 minutes and 4 seconds.
    options_.identity.uptime_start_s = 86400 + 2 * 3600 + 3 * 60 + 4;
    auto info = CUECP::CreateFunction(CUECP::FunctionCode::kCommonInfo, FunctionType::Get);
    ASSERT_EQ(Call(*info), 0);
    const CUECP::ParamList& said = info->GetRetParams();
    EXPECT_EQ(CuecpFunction::FindParam("name", said)->GetText(false), "sixteen chars ok");
    EXPECT_EQ(CuecpFunction::FindParam("firmware", said)->GetLong(), 0xDEADBEEFU);
    EXPECT_EQ(CuecpFunction::FindParam("rights", said)->GetLong(), 0x12345678U);
    EXPECT_EQ(CuecpFunction::FindParam("s/n", said)->GetText(false), "other");
    auto serial = CUECP::CreateFunction(CUECP::FunctionCode::kSerialNo, FunctionType::Get);
    ASSERT_EQ(Call(*serial), 0);
    EXPECT_EQ(CuecpFunction::FindParam("s/n", serial->GetRetParams())->GetText(false), "fleet-same");
    auto item20 = simtest::DataRead(simtest::kItemSerialNo, 31);
    ASSERT_EQ(Call(*item20), 0);
    // The text is built from the parameter's size, so padding up to the 31 bytes asked for would
    // make the comparison fail.
    const CUECP::CuecpParam* data = CuecpFunction::FindParam("data", item20->GetRetParams());
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(data->GetData()), static_cast<size_t>(data->GetSize())),
        options_.serial_no);

    // Five seconds on the simulated clock turn the starting 4 seconds into the 9 expected below,
    // which shows that the uptime runs on from its chosen start.
    now_ms_ += 5000;
    auto uptime = CUECP::CreateFunction(91, FunctionType::Get);
    ASSERT_EQ(Call(*uptime), 0);
    const CUECP::CuecpParam* dhms = CuecpFunction::FindParam("dhms", uptime->GetRetParams());
    EXPECT_EQ(std::vector<uint8_t>(dhms->GetData(), dhms->GetData() + dhms->GetSize()),
              (std::vector<uint8_t>{1, 2, 3, 9}));
}

}  // namespace
}  // namespace sim
