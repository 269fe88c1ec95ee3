/*
 * Models one image transfer as a state machine driven by the caller's clock. Start clears the
 * record, AcceptChunk checks a chunk against the image table and the record before storing it, and
 * Finish puts a complete image on the configured path of states, which Advance then walks. Nothing
 * moves by itself: late counting and flashing progress show only after a call to Advance or
 * Finish. The first error stays in the record and blocks further chunks and finish items until the
 * next Start.
 */
#include "sim/FirmwareTransfer.h"

#include <algorithm>

#include "sim/FirmwareImages.h"
#include "uecp/core/BigEndian.h"

namespace sim {
namespace {

constexpr uint64_t kPercent = 100;
// A flash that never completes stalls at this share of the image.
constexpr uint64_t kStallPercent = 99;

uint32_t Share(uint32_t total, uint64_t elapsed_ms, int32_t phase_ms) {
    // A phase without length counts as done, which also keeps zero out of the division. At 250 of
    // 1000 ms a total of 800 gives 200.
    if (phase_ms <= 0 || elapsed_ms >= static_cast<uint64_t>(phase_ms)) {
        return total;
    }
    // The product needs 64 bits: 4 MiB times 1024 ms is already 2^32.
    return static_cast<uint32_t>(uint64_t{total} * elapsed_ms / static_cast<uint64_t>(phase_ms));
}

}  // namespace

FirmwareTransfer::FirmwareTransfer(int32_t flash_ms, int32_t erase_ms, int32_t late_count_ms,
                                   std::vector<StateStep> state_path)
    : flash_ms_(flash_ms), erase_ms_(erase_ms), late_count_ms_(late_count_ms), path_(std::move(state_path)) {}

void FirmwareTransfer::SetFaults(const std::optional<DeviceErrorFault>& device_error, bool never_complete) {
    device_error_ = device_error;
    never_complete_ = never_complete;
}

void FirmwareTransfer::Start() {
    started_ = true;
    finished_ = false;
    step_.reset();
    status_ = DeviceStatusRecord{};
    image_.clear();
    last_chunk_counts_at_ms_.reset();
}

void FirmwareTransfer::Fail(int32_t error_code) {
    if (status_.error_code == DeviceError::kNone) {
        status_.error_code = error_code;
    }
}

ChunkInfo FirmwareTransfer::AcceptChunk(const uint8_t* item, int32_t size, uint64_t now_ms) {
    ChunkInfo chunk;
    // The header is read before the checks, so a refused chunk still returns its fields; one
    // shorter than the header returns zeros.
    if (size >= kChunkHeaderBytes) {
        chunk.image_id = Uecp::LoadBe32(item);
        chunk.total_size = Uecp::LoadBe32(item + 4);
        chunk.offset = Uecp::LoadBe32(item + 8);
        chunk.flash_address = Uecp::LoadBe32(item + 12);
        chunk.data_bytes = size - kChunkHeaderBytes;
    }
    if (status_.error_code != DeviceError::kNone) {
        return chunk;
    }
    // While a last chunk waits to be counted, the state is not yet kReceived and received_size is
    // still the old one. Without the test for it, a repeat of that chunk would pass the offset
    // check and be stored twice.
    if (!started_ || finished_ || last_chunk_counts_at_ms_ ||
        (status_.state != FwState::kWaiting && status_.state != FwState::kReceiving)) {
        Fail(DeviceError::kNoTransfer);
        return chunk;
    }
    if (size <= kChunkHeaderBytes || chunk.data_bytes > kMaxChunkBytes) {
        Fail(DeviceError::kChunkLength);
        return chunk;
    }
    const std::optional<FirmwareImage> image = FindImage(chunk.image_id);
    if (!image) {
        Fail(DeviceError::kUnknownImage);
        return chunk;
    }
    if (chunk.flash_address != image->flash_address) {
        Fail(DeviceError::kFlashAddress);
        return chunk;
    }
    if (chunk.total_size == 0 || chunk.total_size > image->max_bytes) {
        Fail(DeviceError::kImageSize);
        return chunk;
    }
    if (status_.state == FwState::kReceiving &&
        (chunk.image_id != status_.image_id || chunk.total_size != status_.total_size)) {
        Fail(DeviceError::kImageChanged);
        return chunk;
    }
    // Chunks must join without gap or overlap: after two chunks of 204 bytes only offset 408 fits.
    // The sum is taken in 64 bits so that a large offset cannot wrap past the size check.
    const uint64_t end = static_cast<uint64_t>(chunk.offset) + static_cast<uint64_t>(chunk.data_bytes);
    if (chunk.offset != status_.received_size || end > chunk.total_size) {
        Fail(DeviceError::kOffset);
        return chunk;
    }

    if (status_.state == FwState::kWaiting) {
        status_.state = FwState::kReceiving;
        status_.image_id = chunk.image_id;
        status_.total_size = chunk.total_size;
        image_.reserve(chunk.total_size);
    }
    image_.insert(image_.end(), item + kChunkHeaderBytes, item + size);
    // The bytes are in image_ already and only the record lags. With late_count_ms 50, a last
    // chunk taken at 1000 is counted by the first Advance from 1050 on, or by Finish if that comes
    // sooner.
    if (end == status_.total_size && late_count_ms_ > 0) {
        last_chunk_counts_at_ms_ = now_ms + static_cast<uint64_t>(late_count_ms_);
    } else {
        CountLastChunk();
    }
    // Tested after the chunk is stored, so the chunk that reaches the mark is kept. For 50 percent
    // of 1000 bytes, an end of 408 gives 40800, below 50000, and an end of 612 gives 61200, which
    // sets the error.
    if (device_error_ &&
        end * kPercent >= static_cast<uint64_t>(device_error_->percent) * status_.total_size) {
        Fail(device_error_->error_code);
    }
    return chunk;
}

// AcceptChunk also comes here at once for each chunk that is not late, so this is the one place
// where the record's counts grow and kReceived is set.
void FirmwareTransfer::CountLastChunk() {
    last_chunk_counts_at_ms_.reset();
    status_.received_size = static_cast<uint32_t>(image_.size());
    ++status_.chunk_count;
    if (status_.received_size == status_.total_size) {
        status_.state = FwState::kReceived;
    }
}

void FirmwareTransfer::Finish(const uint8_t* item, int32_t size, uint64_t now_ms) {
    if (status_.error_code != DeviceError::kNone) {
        return;
    }
    if (finished_) {
        return;  // a repeated finish changes nothing
    }
    if (last_chunk_counts_at_ms_) {
        CountLastChunk();
    }
    // The size is tested before LoadBe32 reads four bytes from the item, so a short item is never
    // read.
    if (!started_) {
        Fail(DeviceError::kNoTransfer);
    } else if (size != kFinishItemBytes) {
        Fail(DeviceError::kFinishImage);
    } else if (status_.state != FwState::kReceived) {
        Fail(DeviceError::kIncomplete);
    } else if (Uecp::LoadBe32(item) != status_.image_id) {
        Fail(DeviceError::kFinishImage);
    } else {
        finished_ = true;
        step_ = 0;
        step_start_ms_ = now_ms;
        // Shows the first step in this same call; a path whose steps all have no length completes
        // here.
        Advance(now_ms);
    }
}

bool FirmwareTransfer::Erases() const {
    return status_.image_id == kFpgaImageId && erase_ms_ > 0;
}

void FirmwareTransfer::Advance(uint64_t now_ms) {
    if (last_chunk_counts_at_ms_ && now_ms >= *last_chunk_counts_at_ms_) {
        CountLastChunk();
    }
    if (!step_) {
        return;
    }
    // Each step starts where the one before it ended, however late the call comes.
    for (; *step_ < path_.size(); ++*step_) {
        const StateStep& step = path_[*step_];
        const bool last = *step_ + 1 == path_.size();
        status_.state = step.state;
        const uint64_t elapsed = now_ms > step_start_ms_ ? now_ms - step_start_ms_ : 0;
        uint64_t length = static_cast<uint64_t>(std::max(step.ms, 0));
        // A flashing step ignores its own ms and lasts the flash time, plus the erase time for the
        // FPGA image.
        if (step.state == FwState::kFlashing) {
            ShowFlashProgress(elapsed, last);
            length = static_cast<uint64_t>(std::max(flash_ms_, 0)) +
                     (Erases() ? static_cast<uint64_t>(erase_ms_) : 0);
        }
        // With never_complete the last step is held for good, whatever its state is.
        if (elapsed < length || (never_complete_ && last)) {
            return;
        }
        // Adding the length instead of taking now_ms keeps the time left over: with a finish at 0,
        // a first step of 100 ms and a call at 350, the next step is already 250 ms old.
        step_start_ms_ += length;
    }
    if (!never_complete_) {
        status_.state = FwState::kCompleted;
        step_.reset();
    }
}

void FirmwareTransfer::ShowFlashProgress(uint64_t elapsed_ms, bool last_step) {
    const uint32_t total = status_.total_size;
    // Erasing comes first and is taken off the elapsed time. With 2000 ms of erasing and 4000 ms
    // of flashing, 3000 ms elapsed is 1000 ms into writing, a quarter of the image.
    if (Erases()) {
        if (elapsed_ms < static_cast<uint64_t>(erase_ms_)) {
            status_.flash_progress = kErasingFlag | Share(total, elapsed_ms, erase_ms_);
            return;
        }
        elapsed_ms -= static_cast<uint64_t>(erase_ms_);
    }
    const uint32_t written = Share(total, elapsed_ms, flash_ms_);
    // Only a flashing step at the end of the path stalls, at 990 for a 1000-byte image; one with
    // another step after it runs to the full size.
    status_.flash_progress =
        never_complete_ && last_step
            ? std::min(written, static_cast<uint32_t>(uint64_t{total} * kStallPercent / kPercent))
            : written;
}

}  // namespace sim
