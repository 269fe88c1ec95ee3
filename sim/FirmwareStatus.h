#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The simulator writes its own status record and states instead of using the updater's
// (update/FwStatus.h): a device model that shared the updater's definitions would share its
// mistakes, and the tests against it would pass regardless. A test checks that both agree.
namespace sim {

enum class FwState : int32_t {
    kWaiting = 0,
    kReceiving = 1,
    kReceived = 2,
    kFlashing = 3,
    kCompleted = 4,
};

std::string_view FwStateName(FwState state);

// Error numbers the device reports in its status record; 0 is no error.
namespace DeviceError {
constexpr int32_t kNone = 0;
constexpr int32_t kNoTransfer = 1;    // chunk or finish without a started transfer
constexpr int32_t kChunkLength = 2;   // chunk shorter than its header, empty, or over 204 bytes
constexpr int32_t kUnknownImage = 3;  // image id not in the image table
constexpr int32_t kFlashAddress = 4;  // flash address differs from the image table
constexpr int32_t kImageSize = 5;     // total size 0 or above the slot's bound
constexpr int32_t kImageChanged = 6;  // image id or total size differs from the first chunk
constexpr int32_t kOffset = 7;        // offset not where the previous chunk ended
constexpr int32_t kIncomplete = 8;    // finish before every byte arrived
constexpr int32_t kFinishImage = 9;   // finish names another image, or is not 4 bytes
}  // namespace DeviceError

constexpr int32_t kStatusRecordBytes = 28;
constexpr uint32_t kErasingFlag = 0x80000000;

// The 28-byte status record the device answers on the status item, seven big-endian words.
struct DeviceStatusRecord {
    uint32_t image_id = 0;
    uint32_t total_size = 0;
    uint32_t received_size = 0;
    uint32_t chunk_count = 0;
    FwState state = FwState::kWaiting;
    int32_t error_code = DeviceError::kNone;
    uint32_t flash_progress = 0;  // bit 31 while the FPGA chip is erased

    std::array<uint8_t, kStatusRecordBytes> ToBytes() const;
};

}  // namespace sim
