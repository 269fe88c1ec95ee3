#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "uecp/core/FrameData.h"

// One request to send, and what its reply must look like to match.
class UECPMessage {
public:
    static constexpr int32_t kMaxLength = 255;
    static constexpr int32_t kUseHandlerDefault = -1;  // for ack_mode and timeout
    static constexpr int32_t kAckWait = 1;

    UECPMessage() = default;
    virtual ~UECPMessage() = default;
    UECPMessage(const UECPMessage&) = delete;
    UECPMessage& operator=(const UECPMessage&) = delete;

    std::array<uint8_t, 256> data{};        // MSG to send, MEC first
    int32_t length = 0;                     // valid bytes in data, at most kMaxLength
    uint16_t address = 0;                   // sent as ADD
    int32_t ack_mode = kUseHandlerDefault;  // 1 waits for an acknowledgement, other values do not
    bool expect_answer = false;
    int32_t timeout = kUseHandlerDefault;  // per wait, ms; -1 takes the read time-out
    uint8_t answer_mec = 0;                // 0 accepts any MEC
    uint8_t answer_code = 0;               // 0 accepts any
    uint16_t answer_type = 0;              // 0 accepts any device type
    uint8_t answer_flag = 0;
    uint8_t answer_device_specific = 0;
    std::unique_ptr<FrameData> answer;  // the matching frame once one arrived
};
