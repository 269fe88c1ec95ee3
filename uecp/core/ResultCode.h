#pragma once

#include <cstdint>

// Outcome of every protocol, transport and data-channel operation: 0 is success.
using ResultCode = int32_t;

namespace Result {
constexpr ResultCode kOk = 0;
constexpr ResultCode kCancelledByUser = 1;
constexpr ResultCode kOpenParamsNotSet = 2;
constexpr ResultCode kDeviceNotOpen = 3;
constexpr ResultCode kDeviceAlreadyOpen = 4;
constexpr ResultCode kSendTimeout = 5;
constexpr ResultCode kSendBufferFull = 6;
constexpr ResultCode kReadTimeout = 7;
constexpr ResultCode kConnect = 8;
constexpr ResultCode kCrc = 9;
constexpr ResultCode kNoAck = 10;
constexpr ResultCode kNoAnswer = 11;
constexpr ResultCode kUnexpectedSize = 12;
constexpr ResultCode kInvalidParameter = 13;
constexpr ResultCode kNotSupported = 14;
constexpr ResultCode kFileCreate = 15;
constexpr ResultCode kFileOpen = 16;
constexpr ResultCode kFileRead = 17;
constexpr ResultCode kFileWrite = 18;
constexpr ResultCode kFileEof = 19;
constexpr ResultCode kFileFormat = 20;
constexpr ResultCode kNackUndefined = 21;
}  // namespace Result

// Fixed name of a result code; "IDS_ERR_UNKNOWN" for every value without a name of its own.
const char* ResultCodeName(ResultCode code);

// Maps the code byte of a received acknowledgement message to a result code.
ResultCode ResultFromAckCode(uint8_t ack_code);
