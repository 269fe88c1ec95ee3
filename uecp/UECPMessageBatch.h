#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "uecp/core/FrameData.h"
#include "uecp/core/ResultCode.h"
#include "uecp/core/UECPMessage.h"

// Several message elements packed into one frame, acknowledged by one batch acknowledgement
// that carries one group per element.
class UECPMessageBatch {
public:
    // What the answer of one element that expects an answer must start with.
    struct ExpectedAnswer {
        uint8_t mec = 0;
        uint8_t code = 0;
    };

    UECPMessageBatch() = default;
    virtual ~UECPMessageBatch() = default;
    UECPMessageBatch(const UECPMessageBatch&) = delete;
    UECPMessageBatch& operator=(const UECPMessageBatch&) = delete;

    std::array<uint8_t, 256> data{};  // the elements back to back, as in UECPMessage
    int32_t length = 0;
    uint16_t address = 0;
    int32_t ack_mode = UECPMessage::kUseHandlerDefault;
    std::vector<uint8_t> element_expects_answer;  // one per element, 1 when it expects an answer
    int32_t timeout = UECPMessage::kUseHandlerDefault;
    std::vector<ExpectedAnswer> expected_answers;  // one per answering element, in element order
    std::vector<ResultCode> element_results;       // filled by the acknowledgement
    std::vector<std::unique_ptr<FrameData>> answers;
};
