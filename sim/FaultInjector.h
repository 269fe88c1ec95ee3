#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/FirmwareTransfer.h"
#include "sim/Journal.h"
#include "sim/SimOptions.h"

namespace sim {

// The acknowledgement as it goes out: its bytes and its sequence counter.
struct SentAck {
    std::vector<uint8_t> bytes;
    uint8_t sequence = 0;
    bool stale = false;
};

// Every fault of one simulated device in one place: the device asks it at each point where a
// fault can bend the protocol and does what it says. A new fault is added here (and in
// FaultOptions); the device's frame handling stays as a sound device behaves. Not
// thread-safe: the device calls it under its own lock.
class FaultInjector {
public:
    explicit FaultInjector(const FaultOptions& faults) { Set(faults); }

    // Replaces the faults; negative-acknowledgement counts start again.
    void Set(const FaultOptions& faults);
    const FaultOptions& Options() const { return faults_; }
    // Hands the transfer the faults it plays itself (device error, flashing that stalls).
    void ApplyTo(FirmwareTransfer& transfer) const;

    // Counts a new connection; true when it is hung up at once.
    bool DropsConnection();
    // The unit that answers from the connection just counted on, when another one does.
    const SwapFault* SwapNow() const;
    // Counts a well-formed request frame; true when it is dropped unanswered.
    bool DropsRequest();
    // The negative acknowledgement a request on that item gets instead of being served.
    std::optional<uint8_t> TakeNack(uint32_t data_id, JournalEntry& entry);
    // A new transfer starts: the stale-acknowledgement fault may lose its last chunk again.
    void StartTransfer() { last_chunk_lost_ = false; }
    // Whether this chunk (the item's bytes) is lost and acknowledged stale: the last one of
    // its image, once per transfer.
    bool LosesChunk(const uint8_t* item, int32_t size, JournalEntry& entry);
    // Counts an accepted chunk; true when the connection drops after it.
    bool DisconnectsAfterChunk(JournalEntry& entry);
    // Whether a read of the status record is answered with another data item.
    bool AnswersOtherItem(JournalEntry& entry) const;
    // The acknowledgement to send for ack (built for sequence); a stale one repeats the one
    // sent before, counter and all.
    SentAck Acknowledgement(const std::vector<uint8_t>& ack, uint8_t sequence, bool stale);
    int32_t AckDelayMs() const { return faults_.ack_delay_ms; }
    bool AnswersBeforeAck() const { return faults_.answer_before_ack; }
    // Counts a new connection; true when it is refused (one of the first refuse_connections).
    bool RefusesConnection();
    // Counts an outgoing frame and damages its CRC when its turn has come; true when it did.
    bool DamagesFrame(std::vector<uint8_t>& frame);

private:
    FaultOptions faults_;
    std::vector<int32_t> nacks_left_;  // per entry of faults_.nacks
    uint64_t requests_ = 0;
    int64_t connection_attempts_ = 0;  // every connection, refused or not
    uint64_t frames_sent_ = 0;
    int32_t chunks_ = 0;
    int32_t connections_ = 0;  // the connections not refused
    bool disconnect_fired_ = false;
    bool last_chunk_lost_ = false;   // of the current transfer
    std::vector<uint8_t> last_ack_;  // the acknowledgement sent last, and its counter
    uint8_t last_ack_sequence_ = 0;
};

}  // namespace sim
