/*
 * Translates maker-specific UECP elements between raw bytes and MakerRequest. ReadMakerElement
 * checks an element's lengths before it reads the fields, and BuildMakerAnswer repeats the
 * request's flags and code in front of the result bytes.
 */
#include "sim/MakerMessage.h"

#include "uecp/core/UecpFrame.h"

namespace sim {

std::optional<MakerElement> ReadMakerElement(const uint8_t* msg, int32_t size) {
    if (size < Uecp::kMakerHeaderLength || msg[0] != Uecp::kMecMakerSpecific) {
        return std::nullopt;
    }
    const int32_t mel = msg[1];
    const int32_t length = mel + 2;  // MEC and MEL precede the counted bytes
    // A MEL of 10 means 12 bytes in all, so a size of 11 is refused as cut short. Bytes beyond the
    // element are accepted, and length tells the caller where they begin.
    if (mel < Uecp::kMakerMelBase || length > size) {
        return std::nullopt;
    }
    MakerElement element;
    element.length = length;
    MakerRequest& request = element.request;
    request.type_low = msg[2];
    request.type_high = msg[3];
    request.answer_requested = msg[4] != 0;
    request.device_specific = msg[5] != 0;
    request.code = msg[6];
    // Points into msg without copying, so the request must not outlive that buffer.
    request.body = msg + Uecp::kMakerHeaderLength;
    request.body_size = length - Uecp::kMakerHeaderLength;
    return element;
}

std::vector<uint8_t> BuildMakerAnswer(const MakerRequest& request, uint8_t type_low, uint8_t type_high,
                                      const uint8_t* result, int32_t result_size) {
    std::vector<uint8_t> message;
    message.reserve(static_cast<size_t>(Uecp::kMakerHeaderLength + result_size));
    message.push_back(Uecp::kMecMakerSpecific);
    // MEL is one byte, so kMakerMelBase + result_size must not exceed 255.
    message.push_back(static_cast<uint8_t>(Uecp::kMakerMelBase + result_size));
    message.push_back(type_low);
    message.push_back(type_high);
    message.push_back(request.answer_requested ? 1 : 0);
    message.push_back(request.device_specific ? 1 : 0);
    message.push_back(request.code);
    if (result_size > 0) {
        message.insert(message.end(), result, result + result_size);
    }
    return message;
}

void AppendAckGroup(std::vector<uint8_t>& message, uint8_t ack_code, std::optional<uint8_t> extra) {
    message.push_back(Uecp::kMecAck);
    message.push_back(ack_code);
    if (ack_code != AckCode::kOk && extra) {
        message.push_back(*extra);
    }
}

}  // namespace sim
