/*
 * Names the transfer states and lays the status record out as bytes for sending.
 */
#include "sim/FirmwareStatus.h"

#include "uecp/core/BigEndian.h"

namespace sim {

std::string_view FwStateName(FwState state) {
    switch (state) {
        case FwState::kWaiting:
            return "waiting";
        case FwState::kReceiving:
            return "receiving";
        case FwState::kReceived:
            return "received";
        case FwState::kFlashing:
            return "flashing";
        case FwState::kCompleted:
            return "completed";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return "?";
}

std::array<uint8_t, kStatusRecordBytes> DeviceStatusRecord::ToBytes() const {
    std::array<uint8_t, kStatusRecordBytes> bytes{};
    // The order here is the order of the words in the record. The casts keep the bit pattern, so
    // an error code of -11 goes out as 0xFFFFFFF5.
    const uint32_t words[] = {image_id,
                              total_size,
                              received_size,
                              chunk_count,
                              static_cast<uint32_t>(state),
                              static_cast<uint32_t>(error_code),
                              flash_progress};
    uint8_t* out = bytes.data();
    for (uint32_t word : words) {
        Uecp::StoreBe32(out, word);
        out += sizeof(word);
    }
    return bytes;
}

}  // namespace sim
