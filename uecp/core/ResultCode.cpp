/*
 * Maps acknowledgement bytes to result codes and result codes to fixed names. Both directions
 * depend on the order of kNames: a code is its index there, so inserting or moving an entry means
 * adjusting the numeric constants below and those in the header.
 */
#include "uecp/core/ResultCode.h"

#include <array>
#include <cstddef>

namespace {

// Indexed by code; null where a code has no name of its own (acknowledgement codes 14 to 17).
constexpr std::array<const char*, 41> kNames = {
    "IDS_ERR_OK",
    "IDS_ERR_CANCELLED_BY_USER",
    "IDS_ERR_OPEN_PARAMS_NOT_SET",
    "IDS_ERR_DEVICE_NOT_OPEN",
    "IDS_ERR_DEVICE_ALREADY_OPEN",
    "IDS_ERR_SEND_TIMEOUT",
    "IDS_ERR_SEND_BUFFER_FULL",
    "IDS_ERR_READ_TIMEOUT",
    "IDS_ERR_CONNECT",
    "IDS_ERR_CRC",
    "IDS_ERR_NO_ACK",
    "IDS_ERR_NO_ANSWER",
    "IDS_ERR_UNEXPECTED_SIZE",
    "IDS_ERR_INVALID_PARAMETER",
    "IDS_ERR_NOT_SUPPORTED",
    "IDS_ERR_FILE_CREATE",
    "IDS_ERR_FILE_OPEN",
    "IDS_ERR_FILE_READ",
    "IDS_ERR_FILE_WRITE",
    "IDS_ERR_FILE_EOF",
    "IDS_ERR_FILE_FORMAT",
    "IDS_ERR_NACK_UNDEFINED",
    "IDS_ERR_NACK_1",
    "IDS_ERR_NACK_2",
    "IDS_ERR_NACK_3",
    "IDS_ERR_NACK_4",
    "IDS_ERR_NACK_5",
    "IDS_ERR_NACK_6",
    "IDS_ERR_NACK_7",
    "IDS_ERR_NACK_8",
    "IDS_ERR_NACK_9",
    "IDS_ERR_NACK_10",
    "IDS_ERR_NACK_11",
    "IDS_ERR_NACK_12",
    "IDS_ERR_NACK_13",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "IDS_ERR_NACK_20",
    "IDS_ERR_NACK_21",
};

constexpr const char* kUnknown = "IDS_ERR_UNKNOWN";

// Acknowledgement codes 1..17 sit right after "undefined"; 20 and 21 follow them directly.
constexpr int kLastNumberedAck = 17;
constexpr ResultCode kFirstNumberedNack = 22;
constexpr ResultCode kNack20 = 39;
constexpr ResultCode kNack21 = 40;

}  // namespace

const char* ResultCodeName(ResultCode code) {
    // The negative test has to precede the conversion to size_t, which would turn -1 into a huge
    // index.
    if (code < 0 || code >= static_cast<ResultCode>(kNames.size())) {
        return kUnknown;
    }
    const char* name = kNames[static_cast<std::size_t>(code)];
    return name != nullptr ? name : kUnknown;
}

// device-fields: ack.code: 0 accepts, every other code refuses the request.
ResultCode ResultFromAckCode(uint8_t ack_code) {
    if (ack_code == 0) {
        return Result::kOk;
    }
    if (ack_code <= kLastNumberedAck) {
        // Code 1 gives 22 and code 13 gives 34. Codes 14 to 17 give 35 to 38, distinct values
        // whose null entries make ResultCodeName return kUnknown.
        return kFirstNumberedNack - 1 + ack_code;
    }
    if (ack_code == 20) {
        return kNack20;
    }
    if (ack_code == 21) {
        return kNack21;
    }
    // Reached by 18, 19 and everything above 21; the original byte is lost here.
    return Result::kNackUndefined;
}
