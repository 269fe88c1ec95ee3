/*
 * Sends several message elements in one frame and checks how the single acknowledgement is spread
 * over them and which answers are then collected. In the parameterized test the peer replies with
 * a prepared acknowledgement and some answers, and the batch is compared element by element
 * afterwards. A separate test leaves the batch without any reply to check its retries.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ScriptedPeer.h"
#include "tests/uecp/TestHandler.h"
#include "uecp/UECPMessageBatch.h"

namespace {

using uecp_test::kLongMs;
using uecp_test::kShortMs;
using uecp_test::TestHandler;

constexpr uint8_t kMec = 0x40;

// Three elements; the first and the last expect an answer carrying their code in byte 4.
void FillBatch(UECPMessageBatch& batch, int32_t timeout_ms) {
    // The elements are 5, 2 and 5 bytes long, 12 in all. Their codes 1 and 3 stand at byte 4 of
    // the first and last element.
    const std::vector<uint8_t> elements = {kMec, 0, 0, 0, 1, 0x41, 0x00, kMec, 0, 0, 0, 3};
    std::copy(elements.begin(), elements.end(), batch.data.begin());
    batch.length = static_cast<int32_t>(elements.size());
    batch.address = 0x0007;
    batch.element_expects_answer = {1, 0, 1};
    // One entry for each element that expects an answer, in element order, so two entries for
    // three elements.
    batch.expected_answers = {{kMec, 1}, {kMec, 3}};
    batch.timeout = timeout_ms;
}

std::vector<uint8_t> AnswerWithCode(uint8_t code) {
    return {kMec, 0xAA, 0xBB, 0xCC, code, 0x55};
}

struct BatchCase {
    std::string name;
    // Groups of 0x18 and a code; a code other than 0 is followed by one extra byte.
    std::vector<uint8_t> ack;
    std::vector<uint8_t> answer_codes;  // answers the peer sends behind the acknowledgement
    int32_t timeout_ms;
    std::vector<ResultCode> element_results;
    std::vector<uint8_t> collected_codes;
    ResultCode expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const BatchCase& param, std::ostream* out) {
    *out << param.name;
}

class MessageBatchTest : public ::testing::TestWithParam<BatchCase> {
protected:
    ScriptedPeer peer_;
    TestHandler handler_;
};

TEST_P(MessageBatchTest, AcknowledgesEachElementAndCollectsTheAnswers) {
    const BatchCase& batch_case = GetParam();
    std::vector<PeerReply> replies = {{batch_case.ack}};
    for (const uint8_t code : batch_case.answer_codes) {
        replies.push_back({AnswerWithCode(code)});
    }
    peer_.SetScript([replies](const PeerFrame& /*request*/) { return replies; });
    handler_.SetTcpParams(peer_.Params(kLongMs));
    ASSERT_EQ(handler_.Open(), Result::kOk);

    UECPMessageBatch batch;
    // The time-out in the batch applies here rather than the long one of the connection, so
    // MissingAnswer ends after the short wait.
    FillBatch(batch, batch_case.timeout_ms);
    EXPECT_EQ(handler_.SendBatch(batch), batch_case.expected);
    EXPECT_EQ(batch.element_results, batch_case.element_results);
    std::vector<uint8_t> collected;
    for (const auto& answer : batch.answers) {
        ASSERT_NE(answer, nullptr);
        collected.push_back(answer->Data()[4]);
    }
    EXPECT_EQ(collected, batch_case.collected_codes);
    // The whole batch uses one sequence number, and a negative acknowledgement or a missing answer
    // does not send it again.
    EXPECT_EQ(handler_.GetSequence(), 1);
}

// The overall result is that of the first element that failed, as with 24 before 10. In
// MissingAnswer every element was accepted, so the time-out of the awaited answer decides. A
// single group counts for all three elements.
INSTANTIATE_TEST_SUITE_P(
    Acknowledgements, MessageBatchTest,
    ::testing::Values(
        BatchCase{"OneGroupPerElement",
                  {0x18, 0, 0x18, 0, 0x18, 0},
                  {1, 3},
                  kLongMs,
                  {0, 0, 0},
                  {1, 3},
                  Result::kOk},
        // The missing third group counts as no acknowledgement; its answer is not awaited.
        BatchCase{"FewerGroupsThanElements", {0x18, 0, 0x18, 3, 0}, {1}, kLongMs, {0, 24, 10}, {1}, 24},
        // The last group ends after its code, without the extra byte.
        BatchCase{"GroupCutShort", {0x18, 0, 0x18, 5}, {1}, kLongMs, {0, 26, 10}, {1}, 26},
        BatchCase{"OneGroupSpeaksForAll", {0x18, 5, 0}, {}, kLongMs, {26, 26, 26}, {}, 26},
        BatchCase{"MissingAnswer", {0x18, 0}, {1}, kShortMs, {0, 0, 0}, {1}, Result::kReadTimeout}),
    [](const ::testing::TestParamInfo<BatchCase>& param_info) { return param_info.param.name; });

TEST(MessageBatchRetries, SilentPeerGetsEveryAttemptWithANewSequenceNumber) {
    ScriptedPeer peer;
    peer.SetScript(ScriptedPeer::Silent());
    {
        // The inner scope destroys the handler and so ends its connection; without that the wait
        // for the close below would fail.
        TestHandler handler;
        handler.SetTcpParams(peer.Params(kShortMs));
        ASSERT_EQ(handler.Open(), Result::kOk);
        handler.SetRetries(1);
        UECPMessageBatch batch;
        FillBatch(batch, UECPMessage::kUseHandlerDefault);
        EXPECT_EQ(handler.SendBatch(batch), Result::kNoAck);
        EXPECT_EQ(handler.GetMaxRetryCount(), 2);
        // With no acknowledgement at all the results stay empty, instead of holding an error for
        // each element.
        EXPECT_TRUE(batch.element_results.empty());
        EXPECT_TRUE(batch.answers.empty());
    }
    ASSERT_TRUE(peer.WaitForClosed(1));
    const std::vector<PeerFrame> frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].sequence, 0);
    EXPECT_EQ(frames[1].sequence, 1);
}

}  // namespace
