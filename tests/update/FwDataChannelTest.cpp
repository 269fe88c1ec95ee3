/*
 * Checks how data items are written to and read from a device, and how the reboot message is
 * posted, by running the message handler against a scripted peer. A test that needs special
 * replies scripts the peer before it opens the handler. It then makes one call, closes the
 * connection and decodes the frames the peer recorded. Results and buffers are judged on the
 * handler's side, request fields on the peer's side. Writes go out in pieces of at most 220 bytes,
 * while a read is one request whose answer is taken or refused as a whole.
 */
#include "update/FwDataChannel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "catalog/FunctionNames.h"
#include "tests/update/FwTestSupport.h"
#include "uecp/core/UecpFrame.h"
#include "update/FwDeviceItems.h"
#include "update/MyMessageHandler.h"

namespace {

using CUECP::FunctionType;
using fwtest::BytesOf;
using fwtest::LongOf;

constexpr int32_t kReadTimeoutMs = 5000;
constexpr uint32_t kItem = 0x01020304;
// Expected results go through ResultFromAckCode(), so the tests do not fix which result this code
// maps to.
constexpr uint8_t kNackCode = 6;

class FwDataChannelTest : public testing::Test {
protected:
    // A failed ASSERT leaves only this function, not the calling test: the test goes on with the
    // failure already recorded.
    void Open() {
        handler_.SetTcpParams(peer_.Params(kReadTimeoutMs));
        ASSERT_EQ(handler_.Open(), Result::kOk);
    }
    // Every frame the handler sent has been read by the peer once this returns.
    std::vector<PeerFrame> FramesAfterClose() {
        handler_.Close(false);
        // EXPECT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(peer_.WaitForClosed(1));
        return peer_.Frames();
    }

    // Declared before the handler, so it is destroyed after it and the handler never outlives its
    // peer.
    ScriptedPeer peer_;
    MyMessageHandler handler_;
};

// The pieces are the data lengths of the expected requests in sending order; they add up to the
// length.
struct WriteCase {
    const char* name;
    int32_t length;
    std::vector<int32_t> pieces;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteDataItemTest : public FwDataChannelTest, public testing::WithParamInterface<WriteCase> {};

// Follows the requests with a running offset: an item of 500 bytes must arrive at offsets 0, 220
// and 440 with 220, 220 and 60 bytes. An empty item still costs one request, with length 0.
TEST_P(WriteDataItemTest, SendsPiecesOfAtMost220Bytes) {
    const WriteCase& c = GetParam();
    const std::vector<uint8_t> item =
        fwtest::Pattern(static_cast<size_t>(c.length), {0xFD, 0xFE, 0xFF, 0x00, 0x42});
    Open();
    // A null pointer goes with length 0, which has to succeed without any data to read.
    EXPECT_EQ(WriteDataItem(handler_, kItem, c.length == 0 ? nullptr : item.data(), c.length), Result::kOk);

    const auto requests = fwtest::DataRequests(FramesAfterClose(), FunctionType::Set);
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(requests.size(), c.pieces.size());
    uint32_t offset = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        const auto piece = static_cast<uint32_t>(c.pieces[i]);
        EXPECT_EQ(LongOf(*requests[i], "address"), 0U);
        EXPECT_EQ(LongOf(*requests[i], "data_id"), kItem);
        EXPECT_EQ(LongOf(*requests[i], "offset"), offset);
        EXPECT_EQ(CUECP::CuecpFunction::FindParam("length", requests[i]->GetOutParams())->GetByte(), piece);
        if (piece > 0) {
            EXPECT_EQ(BytesOf(*requests[i], "data"),
                      std::vector<uint8_t>(item.begin() + offset, item.begin() + offset + piece));
        }
        offset += piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, WriteDataItemTest,
    testing::Values(WriteCase{"Empty", 0, {0}}, WriteCase{"One", 1, {1}}, WriteCase{"OnePiece", 220, {220}},
                    WriteCase{"JustOver", 221, {220, 1}}, WriteCase{"TwoPieces", 440, {220, 220}},
                    WriteCase{"ThreePieces", 500, {220, 220, 60}}),
    [](const testing::TestParamInfo<WriteCase>& param_info) { return param_info.param.name; });

TEST_F(FwDataChannelTest, FailedSecondPieceEndsTheItem) {
    int32_t requests = 0;
    peer_.SetScript([&requests](const PeerFrame& /*request*/) {
        // Counts the request before comparing, so the first piece is acknowledged, the second
        // refused and a later one would be acknowledged again.
        return std::vector<PeerReply>{{ScriptedPeer::Ack(++requests == 2 ? kNackCode : Uecp::kAckPositive)}};
    });
    Open();
    // 500 bytes would need three pieces, so exactly two recorded requests show that the write
    // stopped at the refusal.
    const std::vector<uint8_t> item(500, 0x11);
    EXPECT_EQ(WriteDataItem(handler_, kItem, item.data(), 500), ResultFromAckCode(kNackCode));

    const auto sent = fwtest::DataRequests(FramesAfterClose(), FunctionType::Set);
    ASSERT_EQ(sent.size(), 2U);  // neither repeated nor continued
    EXPECT_EQ(LongOf(*sent[0], "offset"), 0U);
    EXPECT_EQ(LongOf(*sent[1], "offset"), 220U);
}

// The answer's length field and its real number of data bytes are set separately, so that a case
// can make them disagree. The count is both the expected output value and the number of buffer
// bytes that may change.
struct ReadCase {
    const char* name;
    int32_t buffer_length;
    uint8_t answer_length;
    size_t answer_bytes;
    ResultCode result;
    int32_t count;
    uint32_t answered_item = kItem;  // the data id and offset the answer names
    uint32_t answered_offset = 0;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadDataItemTest : public FwDataChannelTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadDataItemTest, TakesAnAnswerOfTheRightShapeOnly) {
    const ReadCase& c = GetParam();
    const std::vector<uint8_t> answer = fwtest::Pattern(c.answer_bytes, {'A', 'B', 0xFE});
    // Ignores the requested data id, so that a case can answer with the id and offset of another
    // item.
    peer_.SetScript(fwtest::DataDevice([&c, &answer](uint32_t /*data_id*/) {
        return fwtest::DataAnswer(c.answered_item, c.answer_length, answer, c.answered_offset);
    }));
    Open();
    // Larger than any length the cases ask for, so a write beyond the requested length shows up as
    // a changed 0xAA.
    std::vector<uint8_t> buffer(64, 0xAA);
    // No case expects -1, so a call that leaves the count unset fails.
    int32_t count = -1;
    EXPECT_EQ(ReadDataItem(handler_, kItem, buffer.data(), c.buffer_length, count), c.result);
    EXPECT_EQ(count, c.count);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // In the case "Shorter", bytes 0 to 9 come from the answer and 10 to 63 keep 0xAA. A
        // refused answer has count 0, so the whole buffer must be untouched.
        const uint8_t expected = static_cast<int32_t>(i) < c.count ? answer[i] : 0xAA;
        ASSERT_EQ(buffer[i], expected) << "byte " << i;
    }

    const auto sent = fwtest::DataRequests(FramesAfterClose(), FunctionType::Get);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(LongOf(*sent[0], "address"), 0U);
    EXPECT_EQ(LongOf(*sent[0], "data_id"), kItem);
    EXPECT_EQ(LongOf(*sent[0], "offset"), 0U);
    // The request carries the caller's buffer length, even where the device then answers with
    // less.
    EXPECT_EQ(CUECP::CuecpFunction::FindParam("length", sent[0]->GetOutParams())->GetByte(), c.buffer_length);
}

// Two cases are refused: 12 bytes announced but 10 delivered, although both would fit into 31, and
// 5 consistent bytes where only 4 were asked for.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadDataItemTest,
    testing::Values(ReadCase{"Full", 28, 28, 28, Result::kOk, 28},
                    ReadCase{"Shorter", 31, 10, 10, Result::kOk, 10},
                    ReadCase{"Empty", 31, 0, 0, Result::kOk, 0},
                    ReadCase{"LengthDisagreesWithData", 31, 12, 10, Result::kUnexpectedSize, 0},
                    ReadCase{"LongerThanAsked", 4, 5, 5, Result::kUnexpectedSize, 0},
                    // The echoed fields are the device's to fill: only the count of returned
                    // parameters and the data's size against its length decide.
                    ReadCase{"ItemLeftZero", 28, 28, 28, Result::kOk, 28, 0},
                    ReadCase{"OwnOffset", 28, 28, 28, Result::kOk, 28, kItem, 28},
                    ReadCase{"OwnItem", 28, 28, 28, Result::kOk, 28, DATA_ID_SERIAL_NO},
                    ReadCase{"OwnItemAndOffset", 31, 10, 10, Result::kOk, 10, 0xA5C3E1F0, 0xFFFFFFFF}),
    [](const testing::TestParamInfo<ReadCase>& param_info) { return param_info.param.name; });

// DataDevice() sends an item only after a positive acknowledgement, so the four bytes never leave
// the peer. The count must still change from -1 to 0.
TEST_F(FwDataChannelTest, FailedReadStoresNothing) {
    peer_.SetScript(fwtest::DataDevice(
        [](uint32_t data_id) {
            return fwtest::DataAnswer(data_id, 4, {1, 2, 3, 4});
        },
        [](const PeerFrame& /*request*/) { return kNackCode; }));
    Open();
    std::vector<uint8_t> buffer(8, 0xAA);
    int32_t count = -1;
    EXPECT_EQ(ReadDataItem(handler_, kItem, buffer.data(), 8, count), ResultFromAckCode(kNackCode));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xAA));
}

TEST_F(FwDataChannelTest, RebootMessageIs101WithZeroes) {
    Open();
    EXPECT_EQ(PostRebootMessage(handler_), Result::kOk);
    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    const auto message = fwtest::DecodeRequest(frames[0]);
    // DecodeRequest() gives null for a frame it cannot decode, and the checks below dereference
    // the result.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetMec(), CUECP::FunctionCode::kZelPostMessage);
    EXPECT_EQ(message->GetType(), FunctionType::Set);
    EXPECT_EQ(LongOf(*message, "address"), 0U);
    EXPECT_EQ(LongOf(*message, "message_id"), MSG_ID_REBOOT);
    EXPECT_EQ(LongOf(*message, "param1"), 0U);
    EXPECT_EQ(LongOf(*message, "param2"), 0U);
}

}  // namespace
