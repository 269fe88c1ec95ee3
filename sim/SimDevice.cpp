/*
 * Runs a simulated device's clock, reboots and journal, and is where a link or a test calls in.
 * Calls that touch changing state take mutex_ once and then use helpers that expect it to be held
 * (RecordLocked, AdvanceLocked, NoteStatus, StartReboot). The mutex is not recursive, so a helper
 * that locked again would hang. Nothing moves on its own: time passes when Tick or a received
 * frame reaches AdvanceLocked, which ends a due reboot, advances the transfer and journals what
 * changed. StartReboot sets the time that AdvanceLocked later waits for.
 */
#include "sim/SimDevice.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <memory>

#include "sim/TraceReplay.h"

namespace sim {

uint64_t SteadyClockMs() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Members are initialized in the order the header declares them, so options_ and clock_ must stay
// declared ahead of the members built from them, such as start_ms_, settings_ and transfer_.
SimDevice::SimDevice(int32_t index, DeviceOptions options, Journal& journal, Clock clock)
    : index_(index),
      options_(std::move(options)),
      journal_(journal),
      clock_(std::move(clock)),
      start_ms_(clock_()),
      image_writer_(options_.out_dir, index_),
      faults_(options_.faults),
      frame_counter_(options_.freedoms.own_sequence_start),
      settings_(options_.serial_no, options_.device_type, options_.firmware_versions, options_.identity),
      transfer_(NewTransfer()),
      boot_ms_(start_ms_),
      boot_time_(static_cast<int64_t>(std::time(nullptr))) {
    faults_.ApplyTo(transfer_);
}

// The current transfer gets the new faults at once; options_ keeps the ones the device was made
// with.
void SimDevice::SetFaults(const FaultOptions& faults) {
    std::lock_guard lock(mutex_);
    faults_.Set(faults);
    faults_.ApplyTo(transfer_);
}

FaultOptions SimDevice::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_.Options();
}

std::string SimDevice::SerialNo() const {
    std::lock_guard lock(mutex_);
    return settings_.SerialNo();
}

DeviceStatusRecord SimDevice::Status() const {
    std::lock_guard lock(mutex_);
    return transfer_.Status();
}

std::optional<std::vector<uint8_t>> SimDevice::FlashedImage(int32_t slot) const {
    std::lock_guard lock(mutex_);
    // An empty result means either a slot out of range or a slot where no image has completed yet.
    if (slot < 0 || slot >= kImageCount) {
        return std::nullopt;
    }
    return flashed_[static_cast<size_t>(slot)];
}

int32_t SimDevice::RebootCount() const {
    std::lock_guard lock(mutex_);
    return reboots_;
}

bool SimDevice::IsOnline() const {
    std::lock_guard lock(mutex_);
    return online_;
}

void SimDevice::Tick() {
    std::lock_guard lock(mutex_);
    AdvanceLocked(clock_());
}

void SimDevice::Record(JournalEntry entry) {
    std::lock_guard lock(mutex_);
    RecordLocked(std::move(entry), clock_());
}

bool SimDevice::AcceptConnection(std::string_view link, std::string_view peer) {
    std::lock_guard lock(mutex_);
    const bool dropped = faults_.DropsConnection();
    // The swap takes effect even when this same connection is hung up on. Without a device type of
    // its own it keeps the current one.
    if (const SwapFault* swap = faults_.SwapNow(); swap != nullptr) {
        settings_.ChangeIdentity(swap->serial_no, swap->device_type.value_or(settings_.DeviceType()));
        RecordLocked(JournalEntry("swapped").Add("serial_no", swap->serial_no), clock_());
    }
    RecordLocked(JournalEntry(dropped ? "hangup" : "connect").Add("link", link).Add("peer", peer), clock_());
    return !dropped;
}

bool SimDevice::RefusesConnection(std::string_view peer) {
    std::lock_guard lock(mutex_);
    if (!faults_.RefusesConnection()) {
        return false;
    }
    RecordLocked(JournalEntry("refused").Add("peer", peer).Add("reason", "fault"), clock_());
    return true;
}

void SimDevice::RecordDisconnect(std::string_view link, std::string_view peer, std::string_view reason) {
    // Record takes the lock, so this method must not hold it.
    Record(JournalEntry("disconnect").Add("link", link).Add("peer", peer).Add("reason", reason));
}

void SimDevice::RecordLocked(JournalEntry entry, uint64_t now_ms) {
    // Times count from the device's creation, not its last boot, so they go on rising over
    // reboots: created at 5000, an entry at 5250 gets 250.
    entry.ms = now_ms - start_ms_;
    entry.device = index_;
    journal_.Record(std::move(entry));
}

void SimDevice::AdvanceLocked(uint64_t now_ms) {
    // The boot happens when a call notices it, not at online_at_ms_ itself: due at 8000 and first
    // called at 8120, the uptime counts from 8120.
    if (!online_ && now_ms >= online_at_ms_) {
        online_ = true;
        boot_ms_ = now_ms;
        boot_time_ = static_cast<int64_t>(std::time(nullptr));
        BootWithLie(faults_.Options().lie, settings_);
        transfer_ = NewTransfer();
        faults_.ApplyTo(transfer_);
        // Without this reset, NoteStatus would compare the new transfer with the status from
        // before the reboot.
        last_status_ = DeviceStatusRecord{};
        RecordLocked(JournalEntry("online"), now_ms);
    }
    transfer_.Advance(now_ms);
    NoteStatus(now_ms);
}

void SimDevice::NoteStatus(uint64_t now_ms) {
    const DeviceStatusRecord status = transfer_.Status();
    // Only the states found at two successive calls are compared, so one entered and left in
    // between is not journalled. Storing the image inside this branch makes it happen once per
    // completion, not on each call while the state stays kCompleted.
    if (status.state != last_status_.state) {
        RecordLocked(JournalEntry("state")
                         .Add("from", FwStateName(last_status_.state))
                         .Add("to", FwStateName(status.state))
                         .Add("state", static_cast<int64_t>(status.state))
                         .Add("image_id", static_cast<int64_t>(status.image_id)),
                     now_ms);
        if (status.state == FwState::kCompleted) {
            if (const std::optional<FirmwareImage> image = FindImage(status.image_id)) {
                flashed_[static_cast<size_t>(image->slot)] = transfer_.Image();
                settings_.NoteFlashed(image->name);
                if (std::optional<JournalEntry> written = image_writer_.Write(*image, transfer_.Image())) {
                    RecordLocked(std::move(*written), now_ms);
                }
            }
        }
    }
    if (status.error_code != last_status_.error_code) {
        RecordLocked(JournalEntry("device_error").Add("error_code", static_cast<int64_t>(status.error_code)),
                     now_ms);
    }
    last_status_ = status;
}

// Defined here because the header only declares TraceReplay, and destroying the unique_ptr needs
// the complete type.
SimDevice::~SimDevice() = default;

FirmwareTransfer SimDevice::NewTransfer() const {
    return FirmwareTransfer(options_.flash_ms, options_.erase_ms, options_.freedoms.late_count_ms,
                            options_.freedoms.state_path);
}

void SimDevice::SetReplay(std::unique_ptr<TraceReplay> replay) {
    std::lock_guard lock(mutex_);
    replay_ = std::move(replay);
}

DeviceResponse SimDevice::HandleFrame(const uint8_t* raw, int32_t length) {
    // ModelResponse locks and unlocks mutex_ itself, so it has to run before the lock below.
    DeviceResponse response = ModelResponse(raw, length);
    std::lock_guard lock(mutex_);
    // An offline device answers nothing, recorded or not; the reboot request itself still does.
    if (replay_ != nullptr && (online_ || response.reboot)) {
        RecordLocked(replay_->Play(raw, length, response), clock_());
    }
    return response;
}

void SimDevice::StartReboot(uint64_t now_ms) {
    online_ = false;
    // With never_back the time is the largest possible, which the clock does not reach. Otherwise
    // a reboot_ms of 3000 at 5000 gives 8000, and a negative reboot_ms counts as 0.
    online_at_ms_ = faults_.Options().never_back
                        ? std::numeric_limits<uint64_t>::max()
                        : now_ms + static_cast<uint64_t>(std::max(options_.reboot_ms, 0));
    ++reboots_;
    RecordLocked(JournalEntry("reboot").Add("reboot_ms", options_.reboot_ms), now_ms);
}

}  // namespace sim
