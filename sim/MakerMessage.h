#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// UECP acknowledgement codes the device sends (0 is a positive acknowledgement).
namespace AckCode {
constexpr uint8_t kOk = 0;
constexpr uint8_t kUnknownMessage = 3;
constexpr uint8_t kParameterOutOfRange = 6;
constexpr uint8_t kElementLength = 7;
constexpr uint8_t kNotAcceptable = 9;
}  // namespace AckCode

// One maker-specific message element as the device received it.
struct MakerRequest {
    uint8_t type_low = 0;  // device type bytes in the order they arrived
    uint8_t type_high = 0;
    bool answer_requested = false;
    bool device_specific = false;
    uint8_t code = 0;
    const uint8_t* body = nullptr;  // parameter bytes, inside the received message
    int32_t body_size = 0;

    uint16_t DeviceType() const { return static_cast<uint16_t>(type_low | (type_high << 8)); }
};

// Reads the element that starts at msg[0]; its MEC must be the maker-specific one. Gives the
// request and the element's whole length, or nothing when the element is cut short.
struct MakerElement {
    MakerRequest request;
    int32_t length = 0;
};
std::optional<MakerElement> ReadMakerElement(const uint8_t* msg, int32_t size);

// The answer message: the request's header with its own MEL, then the result bytes.
// type_low/type_high are written at offsets 2 and 3 as given.
std::vector<uint8_t> BuildMakerAnswer(const MakerRequest& request, uint8_t type_low, uint8_t type_high,
                                      const uint8_t* result, int32_t result_size);

// One acknowledgement group: MEC 0x18, the code, and for a non-zero code the extra byte when
// the device sends one.
void AppendAckGroup(std::vector<uint8_t>& message, uint8_t ack_code, std::optional<uint8_t> extra);

}  // namespace sim
