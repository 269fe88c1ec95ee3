#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/AutoFrameBuffer.h"
#include "io/FrameReader.h"
#include "sim/PosixLink.h"
#include "sim/SimDevice.h"

namespace sim {

// One byte stream to a device, a TCP connection or the serial line: cuts it into frames,
// hands them to the device and sends the replies when they are due.
class SimLink : public FrameReader {
public:
    static constexpr std::string_view kTcp = "tcp";
    static constexpr std::string_view kSerial = "serial";

    SimLink(UniqueFd fd, SimDevice& device, std::string_view kind, std::string peer);

    int Fd() const { return fd_.Get(); }
    SimDevice& Device() const { return device_; }
    bool IsSerial() const { return kind_ == kSerial; }
    const std::string& Peer() const { return peer_; }
    std::string_view Kind() const { return kind_; }

    // Reads what arrived; false when the peer closed or the read failed.
    bool ReadSome(uint64_t now_ms);
    void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* from) override;

    void CloseWhenFlushed(std::string_view reason);
    bool TakeRebootRequest() { return std::exchange(reboot_requested_, false); }
    void CloseFd() { fd_.Reset(); }

    // Moves due frames to the output and writes what the descriptor takes, cut into pieces as the
    // device cuts its stream; false on a write error.
    bool Flush(uint64_t now_ms);

    // Bytes wait to go out and no pause between pieces holds them back at now_ms.
    bool WantsWrite(uint64_t now_ms) const { return !output_.empty() && now_ms >= next_piece_ms_; }
    // When the next frame falls due or a pause between pieces still running at now_ms ends.
    std::optional<uint64_t> NextDue(uint64_t now_ms) const;
    bool ReadyToClose() const { return !close_reason_.empty() && pending_.empty() && output_.empty(); }
    const std::string& CloseReason() const { return close_reason_; }

private:
    size_t NextPieceBytes() const;

    struct Pending {
        uint64_t due_ms;
        std::vector<uint8_t> bytes;
    };

    UniqueFd fd_;
    SimDevice& device_;
    std::string_view kind_;
    std::string peer_;
    AutoFrameBuffer assembler_;
    std::deque<Pending> pending_;
    std::vector<uint8_t> output_;
    uint64_t now_ms_ = 0;  // time of the read whose frames are being handled
    const StreamPieces pieces_;
    uint64_t next_piece_ms_ = 0;  // the pause after the last piece ends
    uint32_t pieces_sent_ = 0;
    std::string close_reason_;
    bool reboot_requested_ = false;
};

}  // namespace sim
