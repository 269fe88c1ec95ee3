#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "io/AutoFrameBuffer.h"
#include "io/FrameReader.h"
#include "io/TCP_ConnectionParams.h"

// One frame as the peer received it.
struct PeerFrame {
    uint16_t address = 0;
    uint8_t sequence = 0;
    bool crc_ok = false;
    std::vector<uint8_t> message;  // MSG bytes, MEC first
};

// How a frame the peer sends fills its CRC field.
enum class PeerCrc { kComputed, kCorrupt, kWildcard };

// One frame the peer sends.
struct PeerReply {
    std::vector<uint8_t> message;
    PeerCrc crc = PeerCrc::kComputed;
    std::optional<uint8_t> sequence = std::nullopt;  // SQC to send instead of the request's
};

// A device stand-in for tests: listens on 127.0.0.1 at a port the system picks, serves one
// connection at a time (a new one replaces the old), records every frame it receives and
// answers each with the frames its script returns, in one write, carrying the request's
// address and sequence number. Tests wait on its events, never on the clock.
class ScriptedPeer {
public:
    using Script = std::function<std::vector<PeerReply>(const PeerFrame& request)>;
    // Bound of every wait; reached only when a test is failing.
    static constexpr int32_t kWaitMs = 10000;

    // Acknowledges every frame positively until SetScript says otherwise.
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t Port() const { return port_; }
    // Parameters that reach this peer, with the given read time-out.
    TCP_ConnectionParams Params(int32_t read_timeout_ms) const;

    // Runs on the peer's thread for every received frame.
    void SetScript(Script script);
    // Whether received frames are kept for Frames(); they are counted either way.
    void KeepFrames(bool keep);
    // The next frame received gets its script's replies, then the peer closes the connection,
    // as a device that goes away (a reboot) does.
    void HangUpAfterNextFrame() { hang_up_after_next_ = true; }

    // Sends the frames to the connected client now; false without a connection.
    bool Send(const std::vector<PeerReply>& frames, uint16_t address = 0, uint8_t sequence = 0);

    std::vector<PeerFrame> Frames() const;
    size_t FrameCount() const;
    bool WaitForFrames(size_t count, int32_t timeout_ms = kWaitMs) const;
    // Connections accepted so far.
    int32_t Connections() const;
    bool WaitForConnections(int32_t count, int32_t timeout_ms = kWaitMs) const;
    // Waits until count connections have ended (closed by the client, or replaced by a newer
    // one); everything the client sent on them has been read and answered by then.
    bool WaitForClosed(int32_t count, int32_t timeout_ms = kWaitMs) const;

    static Script AckAll();
    static Script Silent();
    // Acknowledgement message: 0x18, code, and the extra byte after a non-zero code.
    static std::vector<uint8_t> Ack(uint8_t code = 0);
    // Answer to a maker-specific request: its seven header bytes with the MEL of the result
    // bytes and the device type high byte first (as the handler compares it), then result.
    static std::vector<uint8_t> MakerAnswer(const PeerFrame& request, const std::vector<uint8_t>& result);
    // A whole stuffed frame around message (at most 255 bytes).
    static std::vector<uint8_t> EncodeFrame(const std::vector<uint8_t>& message, uint16_t address,
                                            uint8_t sequence, PeerCrc crc = PeerCrc::kComputed);

private:
    // Assembles the received byte stream into frames for the peer.
    class Receiver : public FrameReader {
    public:
        explicit Receiver(ScriptedPeer& peer) : peer_(peer) {}
        void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* from) override;

    private:
        ScriptedPeer& peer_;
    };

    void Run();
    void Accept();
    // Reads what is waiting; false when the client has closed the connection.
    bool ReadConnection();
    void DropConnection();
    void OnRawFrame(const uint8_t* raw, int32_t count);
    bool WriteToClient(const std::vector<uint8_t>& bytes);

    int listener_ = -1;
    int stop_fd_ = -1;
    uint16_t port_ = 0;
    Receiver receiver_{*this};
    AutoFrameBuffer assembler_{&receiver_};  // peer thread only

    mutable std::mutex mutex_;  // guards everything below
    mutable std::condition_variable changed_;
    int connection_ = -1;  // closed only by the peer thread; writes from any thread hold the mutex
    std::shared_ptr<const Script> script_;
    bool keep_frames_ = true;
    std::atomic<bool> hang_up_after_next_{false};
    bool hang_up_now_ = false;  // peer thread only: the connection ends after this read
    std::vector<PeerFrame> frames_;
    size_t frame_count_ = 0;
    int32_t connections_ = 0;
    int32_t closed_ = 0;

    std::thread thread_;  // last: starts after everything above exists
};
