#pragma once

#include <cstdint>
#include <string>

// States of the device's status record.
constexpr int32_t FW_STATE_WAITING = 0;
constexpr int32_t FW_STATE_RECEIVING = 1;
constexpr int32_t FW_STATE_RECEIVED = 2;
constexpr int32_t FW_STATE_FLASHING = 3;
constexpr int32_t FW_STATE_COMPLETED = 4;

// The device's transfer and flash status (data item 2000003): seven words, most significant
// byte first. The sizes are read as signed numbers, as the progress arithmetic takes them.
struct FwStatus {
    static constexpr int32_t kBytes = 28;
    static constexpr uint32_t kErasingFlag = 0x80000000;  // in flashProgress, FPGA image only

    // Not interpreted by the progress texts. The device puts the id of the image it is
    // receiving here (0 before the first chunk); the finish guard compares it.
    uint32_t firstWord = 0;
    int32_t totalSize = 0;
    int32_t receivedSize = 0;
    uint32_t fourthWord = 0;  // not interpreted
    int32_t state = FW_STATE_WAITING;
    int32_t errorCode = 0;  // 0: no error, else the device's error number
    uint32_t flashProgress = 0;

    // Reads kBytes bytes.
    static FwStatus Decode(const uint8_t* bytes);
};

// part x 100 / total in signed 32-bit arithmetic: the product wraps, the division truncates
// toward zero, nothing is clamped; 0 when total is 0.
int32_t ProgressPercent(int32_t part, int32_t total);

// The progress line for a record without device error: "waiting", "sending data: 40%", ...
std::string ProgressText(const FwStatus& status, uint32_t image_id);

// Empty when the record says the device holds every byte of this image (received and total
// size equal image_bytes, and the image id, when the record names one, is image_id);
// otherwise the one line that says what it holds instead, e.g.
// "device holds 816 of 1000 bytes of the image: not finished".
std::string IncompleteImageText(const FwStatus& status, uint32_t image_bytes, uint32_t image_id);
