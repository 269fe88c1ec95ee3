/*
 * Decides from running counts and the configured faults when a simulated device departs from the
 * protocol. The counting queries must be asked once per event, since asking is what advances the
 * count. DropsConnection numbers a connection before SwapNow looks at that number. A fault that
 * fires on a request or chunk is also noted in the journal entry passed in, where the method takes
 * one.
 */
#include "sim/FaultInjector.h"

#include "uecp/core/BigEndian.h"
#include "uecp/core/UecpFrame.h"

namespace sim {

// Only the nack counts restart. The connection, request, chunk and frame counts run on, so new
// limits are measured against totals already reached.
void FaultInjector::Set(const FaultOptions& faults) {
    faults_ = faults;
    nacks_left_.clear();
    for (const NackFault& nack : faults_.nacks) {
        nacks_left_.push_back(nack.count);
    }
}

bool FaultInjector::RefusesConnection() {
    // The count before the increment is compared, so refuse_connections 2 refuses the first two
    // attempts and lets the third through.
    return connection_attempts_++ < faults_.refuse_connections;
}

void FaultInjector::ApplyTo(FirmwareTransfer& transfer) const {
    transfer.SetFaults(faults_.device_error, faults_.never_complete);
}

bool FaultInjector::DropsConnection() {
    ++connections_;
    return connections_ <= faults_.drop_connections;
}

const SwapFault* FaultInjector::SwapNow() const {
    return faults_.swap && connections_ == faults_.swap->from_connection ? &*faults_.swap : nullptr;
}

bool FaultInjector::DropsRequest() {
    ++requests_;
    return faults_.drop_every > 0 && requests_ % static_cast<uint64_t>(faults_.drop_every) == 0;
}

std::optional<uint8_t> FaultInjector::TakeNack(uint32_t data_id, JournalEntry& entry) {
    for (size_t i = 0; i < faults_.nacks.size(); ++i) {
        // An entry that is used up is passed over, so a later entry for the same item can take its
        // turn with another code.
        if (faults_.nacks[i].data_id == data_id && nacks_left_[i] > 0) {
            --nacks_left_[i];
            entry.Add("fault", "nack");
            return faults_.nacks[i].ack_code;
        }
    }
    return std::nullopt;
}

bool FaultInjector::LosesChunk(const uint8_t* item, int32_t size, JournalEntry& entry) {
    if (!faults_.stale_last_ack || last_chunk_lost_ || size < kChunkHeaderBytes) {
        return false;
    }
    // The chunk header holds the total size at 4 and the chunk's offset at 8.
    const uint64_t end = uint64_t{Uecp::LoadBe32(item + 8)} + static_cast<uint64_t>(size - kChunkHeaderBytes);
    // A chunk at offset 816 with 184 data bytes ends at 1000, which makes it the last of a
    // 1000-byte image.
    last_chunk_lost_ = end == Uecp::LoadBe32(item + 4);
    if (last_chunk_lost_) {
        entry.Add("fault", "stale_ack");
    }
    return last_chunk_lost_;
}

bool FaultInjector::DisconnectsAfterChunk(JournalEntry& entry) {
    ++chunks_;
    if (faults_.disconnect_after_chunks <= 0 || disconnect_fired_ ||
        chunks_ < faults_.disconnect_after_chunks) {
        return false;
    }
    // Stays set across transfers and calls to Set, so one injector disconnects this way once.
    disconnect_fired_ = true;
    entry.Add("fault", "disconnect");
    return true;
}

bool FaultInjector::AnswersOtherItem(JournalEntry& entry) const {
    if (faults_.answer_other_item) {
        entry.Add("fault", "other_item");
    }
    return faults_.answer_other_item;
}

SentAck FaultInjector::Acknowledgement(const std::vector<uint8_t>& ack, uint8_t sequence, bool stale) {
    SentAck sent;
    sent.stale = stale;
    if (stale && !last_ack_.empty()) {
        sent.bytes = last_ack_;
        sent.sequence = last_ack_sequence_;
    } else if (stale) {
        // Nothing has been acknowledged yet that could be repeated, so ack itself goes out with
        // the previous counter; the cast turns 0 into 255.
        sent.bytes = ack;
        sent.sequence = static_cast<uint8_t>(sequence - 1);
    } else {
        sent.bytes = ack;
        sent.sequence = sequence;
        // Stale acknowledgements are not remembered, so several in a row repeat the same regular
        // one.
        last_ack_ = ack;
        last_ack_sequence_ = sequence;
    }
    return sent;
}

bool FaultInjector::DamagesFrame(std::vector<uint8_t>& frame) {
    ++frames_sent_;
    if (faults_.corrupt_crc_every <= 0 ||
        frames_sent_ % static_cast<uint64_t>(faults_.corrupt_crc_every) != 0) {
        return false;
    }
    std::vector<uint8_t> damaged(Uecp::kMaxStuffedFrame);
    damaged.resize(static_cast<size_t>(RewriteFrameCrc(frame.data(), static_cast<int32_t>(frame.size()),
                                                       CrcRewrite::kDamaged, damaged.data())));
    frame = std::move(damaged);
    return true;
}

}  // namespace sim
