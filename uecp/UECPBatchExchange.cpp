/*
 * Sends several message elements in one frame and works out what became of each. SendBatch holds
 * the request lock over all attempts; WaitBatchAck turns the acknowledgement into element_results,
 * and CollectBatchAnswers then waits for answers only where an element was accepted. FinishAttempt
 * decides whether the whole frame is sent again.
 */
#include "uecp/UECPMessageHandler.h"

#include <algorithm>
#include <mutex>

#include "uecp/RetryableResult.h"
#include "uecp/core/UecpPort.h"

// One exchange carrying several message elements: its acknowledgement and answers.

namespace {

// An acknowledgement of one group (2 or 3 bytes) speaks for every element; a longer one holds
// one group per element. Elements past the last group present get kNoAck.
// device-fields: ack.code, ack.extra: the extra byte only tells the groups apart.
void FillElementResults(const FrameData& ack, size_t elements, std::vector<ResultCode>& results) {
    const uint8_t* bytes = ack.Data();
    const int32_t size = ack.Size();
    if (size <= Uecp::kNackLength) {
        results.assign(elements, ResultFromAckCode(bytes[Uecp::kAckOffsetCode]));
        return;
    }
    // With groups of 2 and 3 bytes, an accepted, a refused and an accepted element give 7 bytes
    // with groups at 0, 2 and 5. If the last group is missing, the walk stops at 5 and the third
    // element keeps kNoAck.
    results.assign(elements, Result::kNoAck);
    int32_t group = 0;
    for (size_t i = 0; i < elements && group + Uecp::kAckOffsetCode < size; ++i) {
        const uint8_t code = bytes[group + Uecp::kAckOffsetCode];
        results[i] = ResultFromAckCode(code);
        group += code == Uecp::kAckPositive ? Uecp::kAckLength : Uecp::kNackLength;
    }
}

}  // namespace

ResultCode UECPMessageHandler::SendBatch(UECPMessageBatch& batch) {
    const std::lock_guard<MyCriticalSection> exchange(*this);
    if (transport_ == nullptr) {
        return Result::kDeviceNotOpen;
    }
    retry_count_ = 0;
    ResultCode result = Result::kOk;
    bool again = false;
    do {
        // Each attempt starts afresh, so a repetition never mixes in results of the last one.
        batch.element_results.clear();
        batch.answers.clear();
        UECPMessage message;
        message.data = batch.data;
        message.length = batch.length;
        message.address = batch.address;
        result = SendFrame(message);
        if (result == Result::kOk && WantsAck(batch.ack_mode)) {
            result = WaitBatchAck(batch);
        }
        // Called after a failure too, since elements accepted beside a refused one may still
        // answer. When no acknowledgement came, element_results is empty, so nothing is waited for
        // and result passes through.
        result = CollectBatchAnswers(batch, result);
        again = FinishAttempt(result);
        if (IsTimeoutClass(result) && retries_ > 0) {
            received_.WaitForStop(kBatchRetryPauseMs, cancel_);
        }
    } while (again);
    return result;
}

ResultCode UECPMessageHandler::WaitBatchAck(UECPMessageBatch& batch) {
    std::unique_ptr<FrameData> ack;
    const ResultCode awaited = AwaitAckFrame(batch.timeout, ack);
    if (awaited != Result::kOk) {
        return awaited;
    }
    // element_expects_answer sets the number of elements, so it needs an entry even for those that
    // expect nothing.
    FillElementResults(*ack, batch.element_expects_answer.size(), batch.element_results);
    const auto failed = std::find_if(batch.element_results.begin(), batch.element_results.end(),
                                     [](ResultCode result) { return result != Result::kOk; });
    return failed == batch.element_results.end() ? Result::kOk : *failed;
}

ResultCode UECPMessageHandler::CollectBatchAnswers(UECPMessageBatch& batch, ResultCode result) {
    ResultCode last_wait = Result::kOk;
    size_t next_expected = 0;
    const size_t elements = std::min(batch.element_expects_answer.size(), batch.element_results.size());
    for (size_t i = 0; i < elements && last_wait == Result::kOk; ++i) {
        if (batch.element_expects_answer[i] == 0) {
            continue;
        }
        if (next_expected >= batch.expected_answers.size()) {
            break;
        }
        // Taken off the list before the result is looked at, so the list stays in step with the
        // elements: if the first of two answering elements was refused, the second still gets its
        // own expected MEC and code.
        const UECPMessageBatch::ExpectedAnswer expected = batch.expected_answers[next_expected++];
        if (batch.element_results[i] != Result::kOk) {
            continue;
        }
        UECPMessage message;
        message.answer_mec = expected.mec;
        message.answer_code = expected.code;
        message.timeout = batch.timeout;
        last_wait = WaitAnswer(message);
        if (last_wait == Result::kOk) {
            batch.answers.push_back(std::move(message.answer));
        }
    }
    // A refusal outranks a failed wait for an answer; only a cancel replaces it.
    if (result != Result::kOk && last_wait != Result::kCancelledByUser) {
        return result;
    }
    return last_wait;
}
