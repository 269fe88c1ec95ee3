#include "sim/SimLink.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace sim {
namespace {

constexpr size_t kReadChunk = 4096;

}  // namespace

SimLink::SimLink(UniqueFd fd, SimDevice& device, std::string_view kind, std::string peer)
    : fd_(std::move(fd)),
      device_(device),
      kind_(kind),
      peer_(std::move(peer)),
      assembler_(this),
      pieces_(device.Options().freedoms.stream_pieces) {}

bool SimLink::ReadSome(uint64_t now_ms) {
    now_ms_ = now_ms;
    std::array<uint8_t, kReadChunk> bytes{};
    const ssize_t count = read(fd_.Get(), bytes.data(), bytes.size());
    if (count > 0) {
        assembler_.Feed(bytes.data(), static_cast<int32_t>(count));
        return true;
    }
    return count < 0 && (errno == EAGAIN || errno == EINTR || IsSerial());
}

void SimLink::OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* /*from*/) {
    DeviceResponse response = device_.HandleFrame(raw, count);
    // Each frame waits its delay after the one before it, so a delayed acknowledgement also
    // holds back the answer behind it.
    uint64_t due = pending_.empty() ? now_ms_ : std::max(pending_.back().due_ms, now_ms_);
    for (OutgoingFrame& frame : response.frames) {
        due += static_cast<uint64_t>(std::max(frame.delay_ms, 0));
        pending_.push_back({due, std::move(frame.bytes)});
    }
    if (response.close_connection && !IsSerial()) {
        CloseWhenFlushed("fault");
    }
    reboot_requested_ = reboot_requested_ || response.reboot;
}

void SimLink::CloseWhenFlushed(std::string_view reason) {
    if (close_reason_.empty()) {
        close_reason_ = reason;
    }
}

std::optional<uint64_t> SimLink::NextDue(uint64_t now_ms) const {
    std::optional<uint64_t> due;
    if (!pending_.empty()) {
        due = pending_.front().due_ms;
    }
    // Once the pause is over, the descriptor's readiness to write wakes the loop instead.
    if (!output_.empty() && next_piece_ms_ > now_ms) {
        due = std::min(due.value_or(next_piece_ms_), next_piece_ms_);
    }
    return due;
}

size_t SimLink::NextPieceBytes() const {
    // Sizes step through half the largest piece to all of it, so pieces end anywhere in a frame.
    constexpr uint32_t kStep = 7919;  // a prime: the sizes do not repeat in short cycles
    const auto largest = static_cast<uint32_t>(pieces_.max_bytes);
    const uint32_t smallest = (largest + 1) / 2;
    return smallest + (pieces_sent_ * kStep) % (largest - smallest + 1);
}

bool SimLink::Flush(uint64_t now_ms) {
    while (!pending_.empty() && pending_.front().due_ms <= now_ms) {
        output_.insert(output_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
        pending_.pop_front();
    }
    while (WantsWrite(now_ms)) {
        const size_t count =
            pieces_.max_bytes > 0 ? std::min(output_.size(), NextPieceBytes()) : output_.size();
        const ssize_t sent = IsSerial() ? write(fd_.Get(), output_.data(), count)
                                        : send(fd_.Get(), output_.data(), count, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                return true;
            }
            if (IsSerial()) {
                output_.clear();  // nobody reads the line: what was said is lost
                return true;
            }
            return false;
        }
        output_.erase(output_.begin(), output_.begin() + sent);
        if (pieces_.max_bytes > 0) {
            ++pieces_sent_;
            next_piece_ms_ = now_ms + static_cast<uint64_t>(std::max(pieces_.pause_ms, 0));
        }
    }
    return true;
}

}  // namespace sim
