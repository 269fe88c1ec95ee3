/*
 * Answers requests with the replies recorded for one device in a trace. Recorded exchanges are
 * queued by a text that names the kind of request, and an incoming frame takes the oldest one left
 * of its kind. Requests of different kinds may therefore come in another order than in the trace.
 * When a queue is empty, the response passed in stays as it was.
 */
#include "sim/TraceReplay.h"

#include <cstdio>
#include <memory>

#include "catalog/FunctionNames.h"
#include "sim/SimDevice.h"
#include "uecp/core/BigEndian.h"
#include "uecp/core/UecpFrame.h"
#include "uecp/core/ZelDataLayout.h"

namespace sim {

// The text is both the queue key and what the journal shows, so recorded and live frames must go
// through this same function. Frames that differ only in other content, such as the data written,
// share a kind.
std::string RequestKind(const uint8_t* raw, int32_t length) {
    const std::unique_ptr<FrameData> frame = ParseFrame(raw, length);
    if (!frame->crc_ok || !frame->complete) {
        return "broken frame";
    }
    const uint8_t* msg = frame->Data();
    const int32_t size = frame->Size();
    if (size == 0) {
        return "empty message";
    }
    if (msg[0] != Uecp::kMecMakerSpecific || size < Uecp::kMakerHeaderLength) {
        char text[16];
        std::snprintf(text, sizeof(text), "MEC 0x%02X", msg[0]);
        return text;
    }
    const uint8_t code = msg[Uecp::kMakerOffsetFunction];
    std::string kind = std::string(CUECP::GetFunctionName(code));
    if (kind.empty()) {
        kind = "function " + std::to_string(code);
    }
    kind += msg[Uecp::kMakerOffsetAnswerFlag] != 0 ? " get" : " set";
    const bool numbered =
        code == CUECP::FunctionCode::kZelData || code == CUECP::FunctionCode::kZelPostMessage;
    // The size test keeps the item number from being read past the end of a short message; such a
    // message keeps the kind without a number.
    if (numbered && size >= ZelDataLayout::kItemIdOffset + ZelDataLayout::kItemIdBytes) {
        kind += " " + std::to_string(Uecp::LoadBe32(msg + ZelDataLayout::kItemIdOffset));
    }
    return kind;
}

// The queues point into the exchanges of the device_ member, so that list must not change
// afterwards.
TraceReplay::TraceReplay(RecordedDevice device) : device_(std::move(device)) {
    for (const RecordedExchange& exchange : device_.exchanges) {
        const auto size = static_cast<int32_t>(exchange.request.size());
        waiting_[RequestKind(exchange.request.data(), size)].push_back(&exchange);
    }
}

// Each exchange is used once: with two recorded for a kind, the third such request is reported as
// missing.
JournalEntry TraceReplay::Play(const uint8_t* raw, int32_t length, DeviceResponse& response) {
    const std::string kind = RequestKind(raw, length);
    std::deque<const RecordedExchange*>& waiting = waiting_[kind];
    if (waiting.empty()) {
        return JournalEntry("replay_missing")
            .Add("kind", kind)
            .Add("reason", "the trace holds no further request of this kind; the model answers");
    }
    const RecordedExchange& exchange = *waiting.front();
    waiting.pop_front();
    // The recorded frames replace those already in the response, and the connection flag is
    // overwritten too; its other fields stay.
    response.frames.clear();
    for (const RecordedFrame& frame : exchange.replies) {
        response.frames.push_back({frame.bytes, frame.delay_ms});
    }
    response.close_connection = exchange.then_disconnect;
    return JournalEntry("replay")
        .Add("kind", kind)
        .Add("frames", static_cast<int64_t>(exchange.replies.size()))
        .Add("left", static_cast<int64_t>(waiting.size()));
}

}  // namespace sim
