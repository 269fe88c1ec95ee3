/*
 * Turns the device's answer to the serial number request into plain text, whatever length it
 * reports.
 */
#include "update/FwSerialNo.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "update/FwDataChannel.h"
#include "update/FwDeviceItems.h"

std::string SerialNoOfAnswer(const char* bytes, int32_t count) {
    // A negative count gives an empty text, and a count of 40 is cut to 31.
    const std::string_view answer(bytes, static_cast<size_t>(std::clamp(count, 0, kSerialNoReadBytes)));
    // Without a NUL, find returns npos and substr keeps the whole answer.
    return std::string(answer.substr(0, answer.find('\0')));
}

ResultCode ReadSerialNoItem(CUECP::MessageHandler& handler, std::string& serial_no) {
    std::array<char, kSerialNoReadBytes> answer{};
    int32_t count = 0;
    const ResultCode result = ReadDataItem(
        handler, DATA_ID_SERIAL_NO, reinterpret_cast<uint8_t*>(answer.data()), kSerialNoReadBytes, count);
    if (result == Result::kOk) {
        serial_no = SerialNoOfAnswer(answer.data(), count);
    }
    return result;
}
