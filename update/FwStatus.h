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

    uint32_t firstWord = 0;  // not interpreted: the device's own (device-fields: status.word0)

    int32_t totalSize = 0;
    int32_t receivedSize = 0;
    uint32_t fourthWord = 0;  // not interpreted: the device's own (device-fields: status.word3)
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

// What a record says of the image the device holds, against the image's size. Only the two
// sizes the record gives a meaning decide; its first and fourth words are the device's own, and
// a total left 0 says nothing.
enum class FwHeldImage {
    kWhole,         // every byte received, and the total (when given) is the image's size
    kBytesMissing,  // fewer bytes received than the image has
    kBytesBeyond,   // more bytes received than the image has
    kOtherTotal,    // the device expects an image of another size
};
FwHeldImage CompareHeldImage(int64_t received_bytes, int64_t total_bytes, int64_t image_bytes);

// What the job does with the record read after the last chunk, before the finish item.
enum class FwFinishStep {
    kFinish,     // nothing proves a byte missing: the finish item goes out
    kReadAgain,  // still waiting or receiving with bytes missing: it may count the last chunk late
    kRefuse,     // the device expects an image of another size
};
FwFinishStep DecideFinish(const FwStatus& status, uint32_t image_bytes);

// Empty when the record says the device holds every byte of this image; otherwise the one line
// that says which size did not hold, e.g. "device holds 816 of 1000 bytes of the image: not finished".
std::string IncompleteImageText(const FwStatus& status, uint32_t image_bytes);
