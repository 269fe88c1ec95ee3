/*
 * Pins down two mappings: result code to name, and one-byte acknowledgement code to result code.
 * The second test chains them, so an acknowledgement is followed through to the name it ends up
 * with. Values without a name of their own are tested too, as both mappings must answer them with
 * a fallback.
 */
#include "uecp/core/ResultCode.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(ResultCode, EveryCodeHasItsFixedName) {
    // The position in this list is the code, 0 to 40, so an entry added or removed in the middle
    // shifts the ones after it. Codes 35 to 38 share the name for unknown codes.
    const char* const kExpected[] = {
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
        "IDS_ERR_UNKNOWN",
        "IDS_ERR_UNKNOWN",
        "IDS_ERR_UNKNOWN",
        "IDS_ERR_UNKNOWN",
        "IDS_ERR_NACK_20",
        "IDS_ERR_NACK_21",
    };
    ResultCode code = 0;
    for (const char* name : kExpected) {
        EXPECT_EQ(std::string(ResultCodeName(code)), name) << code;
        ++code;
    }
    // -1 and 41 lie directly beyond the two ends of the list.
    for (const ResultCode outside : {-1, 41, INT_MIN, INT_MAX}) {
        EXPECT_EQ(std::string(ResultCodeName(outside)), "IDS_ERR_UNKNOWN") << outside;
    }
}

TEST(ResultCode, AcknowledgementCodesMapToResultCodes) {
    struct Case {
        uint8_t ack;
        ResultCode result;
        const char* name;
    };
    // The listed codes from 1 to 17 are shifted by 21, so 7 becomes 28; 20 and 21 are shifted by
    // 19, to 39 and 40. The others above 17 fall back to 21.
    const Case cases[] = {
        {0, 0, "IDS_ERR_OK"},
        {1, 22, "IDS_ERR_NACK_1"},
        {7, 28, "IDS_ERR_NACK_7"},
        {13, 34, "IDS_ERR_NACK_13"},
        {14, 35, "IDS_ERR_UNKNOWN"},
        {15, 36, "IDS_ERR_UNKNOWN"},
        {17, 38, "IDS_ERR_UNKNOWN"},
        {18, 21, "IDS_ERR_NACK_UNDEFINED"},
        {19, 21, "IDS_ERR_NACK_UNDEFINED"},
        {20, 39, "IDS_ERR_NACK_20"},
        {21, 40, "IDS_ERR_NACK_21"},
        {22, 21, "IDS_ERR_NACK_UNDEFINED"},
        {255, 21, "IDS_ERR_NACK_UNDEFINED"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultFromAckCode(c.ack), c.result) << int{c.ack};
        EXPECT_EQ(std::string(ResultCodeName(ResultFromAckCode(c.ack))), c.name) << int{c.ack};
    }
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int ack = 22; ack <= 255; ++ack) {
        EXPECT_EQ(ResultFromAckCode(static_cast<uint8_t>(ack)), Result::kNackUndefined) << ack;
    }
}

}  // namespace
