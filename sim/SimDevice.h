#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/DeviceSettings.h"
#include "sim/FaultInjector.h"
#include "sim/FirmwareImages.h"
#include "sim/FirmwareTransfer.h"
#include "sim/FlashedImageWriter.h"
#include "sim/FrameCounter.h"
#include "sim/Journal.h"
#include "sim/MakerMessage.h"
#include "sim/SimOptions.h"

namespace CUECP {
class CuecpFunction;
}

namespace sim {

class TraceReplay;

// Milliseconds of a monotonic clock; tests pass their own.
using Clock = std::function<uint64_t()>;
uint64_t SteadyClockMs();

// One frame to send, after waiting delay_ms from the moment the previous one went out.
struct OutgoingFrame {
    std::vector<uint8_t> bytes;
    int32_t delay_ms = 0;
};

// What the link does for one received frame.
struct DeviceResponse {
    std::vector<OutgoingFrame> frames;
    bool close_connection = false;  // after the frames went out
    bool reboot = false;            // the device went offline; drop every link after the frames
};

// One simulated QDM05 device without any I/O: it takes raw frames as received and answers
// with the frames to send. Thread-safe: the link thread feeds it while a test reads it.
//
// Firmware versions, predictable for tests: each image starts at the version of
// DefaultFirmwareVersions (ARM 1.2.0.3, DSP 1.0.0.7, MIB 1.0.0.1, BIOS 1.0.0.2, FPGA 1.0.0.4,
// one part per byte). An image that completes flashing raises its slot's version by exactly 1,
// however often it is flashed before the next boot, and the version function reports the new
// number only from that boot on: a flashed image runs after a reboot. A reboot (message 101,
// warm or cold start) keeps the device unreachable for reboot_ms, or for good with the
// never_back fault.
class SimDevice {
public:
    SimDevice(int32_t index, DeviceOptions options, Journal& journal, Clock clock = SteadyClockMs);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // raw is one delimited frame (FE .. FF), still stuffed. With a replay, the recorded
    // device's answer stands in for the model's wherever the trace has one.
    DeviceResponse HandleFrame(const uint8_t* raw, int32_t length);
    // Before the first frame: play this recorded device (the model still keeps its state).
    void SetReplay(std::unique_ptr<TraceReplay> replay);
    // Moves flashing on and ends a reboot whose time is up; call it now and then.
    void Tick();
    bool IsOnline() const;

    // A new connection: recorded, and false when the faults hang up on it at once. From the
    // connection a swap names on, the device answers as the other unit.
    bool AcceptConnection(std::string_view link, std::string_view peer);
    // A new connection from peer: true (and journalled) when the device refuses it.
    bool RefusesConnection(std::string_view peer);
    void RecordDisconnect(std::string_view link, std::string_view peer, std::string_view reason);
    void Record(JournalEntry entry);

    int32_t Index() const { return index_; }
    std::string SerialNo() const;
    DeviceStatusRecord Status() const;
    // The last image that completed flashing in that slot (0 BIOS .. 3 FPGA).
    std::optional<std::vector<uint8_t>> FlashedImage(int32_t slot) const;
    // The options it was made with (faults set later aside).
    const DeviceOptions& Options() const { return options_; }
    FaultOptions Faults() const;
    void SetFaults(const FaultOptions& faults);
    int32_t RebootCount() const;

private:
    struct ElementOutcome {
        uint8_t ack_code = AckCode::kOk;
        std::optional<std::vector<uint8_t>> answer;
        bool reboot = false;
        bool close_connection = false;
        bool stale_ack = false;  // acknowledge with the previous acknowledgement instead
    };

    DeviceResponse ModelResponse(const uint8_t* raw, int32_t length);
    ElementOutcome HandleElement(const MakerRequest& request, uint8_t sequence, uint64_t now_ms);
    ElementOutcome Execute(CUECP::CuecpFunction& function, JournalEntry& entry, uint64_t now_ms);
    ElementOutcome HandleData(CUECP::CuecpFunction& function, JournalEntry& entry, uint64_t now_ms);
    uint8_t WriteItem(uint32_t data_id, const uint8_t* data, int32_t size, JournalEntry& entry,
                      uint64_t now_ms);
    std::optional<std::vector<uint8_t>> ReadItem(uint32_t data_id, uint32_t offset, int32_t length) const;
    static ElementOutcome HandleMessage(const CUECP::CuecpFunction& function, JournalEntry& entry);
    void StartReboot(uint64_t now_ms);
    void NoteStatus(uint64_t now_ms);
    std::optional<uint8_t> NackExtraByte(uint8_t sequence) const;
    FirmwareTransfer NewTransfer() const;
    OutgoingFrame MakeFrame(const std::vector<uint8_t>& message, uint16_t address, uint8_t sequence,
                            int32_t delay_ms, uint64_t now_ms);
    void RecordLocked(JournalEntry entry, uint64_t now_ms);
    void AdvanceLocked(uint64_t now_ms);

    const int32_t index_;
    const DeviceOptions options_;
    Journal& journal_;
    const Clock clock_;
    const uint64_t start_ms_;
    const FlashedImageWriter image_writer_;

    mutable std::mutex mutex_;  // guards everything below
    FaultInjector faults_;
    FrameCounter frame_counter_;
    DeviceSettings settings_;
    FirmwareTransfer transfer_;
    DeviceStatusRecord last_status_;
    std::array<std::optional<std::vector<uint8_t>>, kImageCount> flashed_;
    bool online_ = true;
    uint64_t online_at_ms_ = 0;
    uint64_t boot_ms_ = 0;
    int64_t boot_time_ = 0;
    int32_t reboots_ = 0;
    uint64_t frames_built_ = 0;  // for the wildcard CRC's turn
    std::unique_ptr<TraceReplay> replay_;
};

}  // namespace sim
