#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/FirmwareStatus.h"
#include "sim/SimOptions.h"

namespace sim {

// What one chunk carried, as read from its header (for the journal).
struct ChunkInfo {
    uint32_t image_id = 0;
    uint32_t total_size = 0;
    uint32_t offset = 0;
    uint32_t flash_address = 0;
    int32_t data_bytes = 0;
};

constexpr int32_t kChunkHeaderBytes = 16;
constexpr int32_t kMaxChunkBytes = 204;
constexpr int32_t kFinishItemBytes = 4;

// The device's side of one image transfer: start, chunks, finish, then flashing that advances
// with the time given to each call. Times are milliseconds of the caller's clock.
class FirmwareTransfer {
public:
    // late_count_ms: the last chunk shows in the status record that long after it was taken,
    // as a device that counts it a moment after acknowledging it. state_path: the states the
    // record passes through after the finish item, before completed (the flashing state lasts
    // the erase and flash times).
    FirmwareTransfer(int32_t flash_ms, int32_t erase_ms, int32_t late_count_ms = 0,
                     std::vector<StateStep> state_path = {StateStep{}});

    // Faults that shape the transfer; kept until replaced.
    void SetFaults(const std::optional<DeviceErrorFault>& device_error, bool never_complete);

    // Data item 2000002: forgets any earlier transfer and waits for the first chunk.
    void Start();
    // Data item 2000007: one chunk header followed by the chunk's bytes. A chunk that does not
    // fit the transfer so far sets a device error; the transfer then takes no more chunks.
    ChunkInfo AcceptChunk(const uint8_t* item, int32_t size, uint64_t now_ms = 0);
    // Data item 2000004: a complete, consistent image starts flashing at now_ms. A last chunk
    // not yet counted is counted first: the device has its bytes.
    void Finish(const uint8_t* item, int32_t size, uint64_t now_ms);
    // Counts a late last chunk whose time has come, and moves the states after the finish item
    // on to now_ms.
    void Advance(uint64_t now_ms);

    const DeviceStatusRecord& Status() const { return status_; }
    // The bytes received for the current transfer.
    const std::vector<uint8_t>& Image() const { return image_; }

private:
    void Fail(int32_t error_code);
    void CountLastChunk();
    bool Erases() const;
    void ShowFlashProgress(uint64_t elapsed_ms, bool last_step);

    int32_t flash_ms_;
    int32_t erase_ms_;
    int32_t late_count_ms_;
    std::optional<uint64_t> last_chunk_counts_at_ms_;  // a last chunk taken, not counted yet
    std::optional<DeviceErrorFault> device_error_;
    bool never_complete_ = false;
    std::vector<StateStep> path_;
    bool started_ = false;
    bool finished_ = false;       // a finish item was taken
    std::optional<size_t> step_;  // the step of path_ shown now, until completed
    uint64_t step_start_ms_ = 0;
    DeviceStatusRecord status_;
    std::vector<uint8_t> image_;
};

}  // namespace sim
