/*
 * Plays a UECP device over TCP on a thread of its own. Run polls the stop event, the connection
 * and the listener; received bytes pass through assembler_ to OnRawFrame, which records the frame,
 * runs the script and writes its replies. Test threads share the connection, script and counters
 * with that thread under mutex_, and wait on changed_ for the counters to grow. Only the peer
 * thread replaces or closes a connection while it runs; the destructor joins it before closing
 * what is left.
 */
#include "tests/support/ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "uecp/core/UecpFrame.h"

namespace {

constexpr int32_t kReadChunkBytes = 4096;
constexpr int kBitsPerByte = 8;
constexpr uint8_t kLowByte = 0xFF;
using Uecp::kOffsetAddress;
using Uecp::kOffsetLength;
using Uecp::kOffsetMessage;
using Uecp::kOffsetSequence;

std::chrono::milliseconds Ms(int32_t timeout_ms) {
    return std::chrono::milliseconds(timeout_ms);
}

// The wildcard ignores the bytes; the corrupt field is made from the right CRC, so it depends on
// the frame's content too.
uint16_t CrcField(const uint8_t* bytes, int32_t length, PeerCrc crc) {
    switch (crc) {
        case PeerCrc::kWildcard:
            return Uecp::kWildcardCrc;
        case PeerCrc::kCorrupt:
            return DamagedCrc(UecpCrc(bytes, length));
        case PeerCrc::kComputed:
            break;
    }
    return UecpCrc(bytes, length);
}

}  // namespace

void ScriptedPeer::Receiver::OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* /*from*/) {
    peer_.OnRawFrame(raw, count);
}

ScriptedPeer::ScriptedPeer() : script_(std::make_shared<const Script>(AckAll())) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads the choice back for port_.
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(listener_, 4);
    socklen_t length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    // Started last, because Run uses the listener and the stop event at once.
    thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
    const uint64_t one = 1;
    // Makes stop_fd_ readable, which wakes Run from a poll that has no time-out. The descriptors
    // are closed only after the join, so the thread never polls a closed one.
    [[maybe_unused]] const ssize_t written = write(stop_fd_, &one, sizeof(one));
    thread_.join();
    DropConnection();
    close(listener_);
    close(stop_fd_);
}

TCP_ConnectionParams ScriptedPeer::Params(int32_t read_timeout_ms) const {
    TCP_ConnectionParams params("127.0.0.1", port_);
    params.read_timeout = read_timeout_ms;
    return params;
}

void ScriptedPeer::SetScript(Script script) {
    const std::lock_guard lock(mutex_);
    // A script call already under way keeps its own reference to the old script and finishes with
    // it.
    script_ = std::make_shared<const Script>(std::move(script));
}

void ScriptedPeer::KeepFrames(bool keep) {
    const std::lock_guard lock(mutex_);
    keep_frames_ = keep;
}

bool ScriptedPeer::Send(const std::vector<PeerReply>& frames, uint16_t address, uint8_t sequence) {
    std::vector<uint8_t> bytes;
    for (const PeerReply& reply : frames) {
        // A message too long for a frame encodes to nothing and is left out, while the other
        // frames are still sent.
        const std::vector<uint8_t> frame =
            EncodeFrame(reply.message, address, reply.sequence.value_or(sequence), reply.crc);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return WriteToClient(bytes);
}

std::vector<PeerFrame> ScriptedPeer::Frames() const {
    const std::lock_guard lock(mutex_);
    return frames_;
}

size_t ScriptedPeer::FrameCount() const {
    const std::lock_guard lock(mutex_);
    return frame_count_;
}

bool ScriptedPeer::WaitForFrames(size_t count, int32_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    // The count runs from the peer's start, so frames that came before this call satisfy it as
    // well.
    return changed_.wait_for(lock, Ms(timeout_ms), [&] { return frame_count_ >= count; });
}

int32_t ScriptedPeer::Connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

// A client's connect can succeed while the connection still sits in the listen queue. Wait here
// before calling Send from a test, or there may be no connection yet.
bool ScriptedPeer::WaitForConnections(int32_t count, int32_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Ms(timeout_ms), [&] { return connections_ >= count; });
}

bool ScriptedPeer::WaitForClosed(int32_t count, int32_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Ms(timeout_ms), [&] { return closed_ >= count; });
}

ScriptedPeer::Script ScriptedPeer::AckAll() {
    return [](const PeerFrame& /*request*/) { return std::vector<PeerReply>{{Ack()}}; };
}

ScriptedPeer::Script ScriptedPeer::Silent() {
    return [](const PeerFrame& /*request*/) { return std::vector<PeerReply>{}; };
}

std::vector<uint8_t> ScriptedPeer::Ack(uint8_t code) {
    if (code == Uecp::kAckPositive) {
        return {Uecp::kMecAck, code};
    }
    return {Uecp::kMecAck, code, 0};
}

std::vector<uint8_t> ScriptedPeer::MakerAnswer(const PeerFrame& request, const std::vector<uint8_t>& result) {
    // Copies at most the header's length, so a shorter request is not read past its end; the
    // resize fills the rest with zeros.
    std::vector<uint8_t> answer(
        request.message.begin(),
        request.message.begin() +
            std::min<std::ptrdiff_t>(Uecp::kMakerHeaderLength,
                                     static_cast<std::ptrdiff_t>(request.message.size())));
    answer.resize(Uecp::kMakerHeaderLength, 0);
    answer[Uecp::kMakerOffsetMel] = static_cast<uint8_t>(result.size() + Uecp::kMakerMelBase);
    // Type bytes 0x12 0x34 in the request become 0x34 0x12 in the answer.
    std::swap(answer[Uecp::kMakerOffsetType], answer[Uecp::kMakerOffsetType + 1]);
    answer.insert(answer.end(), result.begin(), result.end());
    return answer;
}

std::vector<uint8_t> ScriptedPeer::EncodeFrame(const std::vector<uint8_t>& message, uint16_t address,
                                               uint8_t sequence, PeerCrc crc) {
    const auto length = static_cast<int32_t>(message.size());
    if (length > UECPMessage::kMaxLength) {
        return {};
    }
    std::array<uint8_t, Uecp::kMaxUnstuffedFrame> frame{};
    frame[0] = Uecp::kFrameStart;
    // High byte first: address 0x1234 is written as 0x12, 0x34.
    frame[kOffsetAddress] = static_cast<uint8_t>(address >> kBitsPerByte);
    frame[kOffsetAddress + 1] = static_cast<uint8_t>(address & kLowByte);
    frame[kOffsetSequence] = sequence;
    frame[kOffsetLength] = static_cast<uint8_t>(length);
    std::copy(message.begin(), message.end(), frame.begin() + kOffsetMessage);
    // The CRC runs from the address to the end of the message, leaves out the start byte, and is
    // taken before stuffing.
    const uint16_t field =
        CrcField(frame.data() + kOffsetAddress, kOffsetMessage - kOffsetAddress + length, crc);
    frame[static_cast<size_t>(kOffsetMessage + length)] = static_cast<uint8_t>(field >> kBitsPerByte);
    frame[static_cast<size_t>(kOffsetMessage + length + 1)] = static_cast<uint8_t>(field & kLowByte);
    frame[static_cast<size_t>(kOffsetMessage + length + 2)] = Uecp::kFrameStop;
    // Sized for the longest stuffed frame first, then cut to the length StuffFrame returns.
    std::vector<uint8_t> stuffed(Uecp::kMaxStuffedFrame);
    stuffed.resize(
        static_cast<size_t>(StuffFrame(frame.data(), length + Uecp::kFrameOverhead, stuffed.data())));
    return stuffed;
}

void ScriptedPeer::Run() {
    for (;;) {
        int connection = -1;
        {
            const std::lock_guard lock(mutex_);
            // The copy stays valid without the lock, since no other thread closes the connection
            // while Run is active.
            connection = connection_;
        }
        // Without a connection the second descriptor is -1, which poll ignores.
        std::array<pollfd, 3> waits = {pollfd{stop_fd_, POLLIN, 0}, pollfd{connection, POLLIN, 0},
                                       pollfd{listener_, POLLIN, 0}};
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[0].revents != 0) {
            return;
        }
        // The old connection first: a client that reconnects has closed it before.
        if (waits[1].revents != 0 && !ReadConnection()) {
            DropConnection();
        }
        if (waits[2].revents != 0) {
            Accept();
        }
    }
}

void ScriptedPeer::Accept() {
    // Non-blocking, so that ReadConnection can read until nothing is left and return to the poll
    // instead of hanging in recv.
    const int accepted = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
        return;
    }
    const int on = 1;
    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // A client that connects again has sent everything of its old connection before.
    ReadConnection();
    // Whatever the read returned, the old connection ends here; with none open, both calls do
    // nothing.
    DropConnection();
    // Both connections feed the same assembler, so it is reset after the last read of the old one
    // and before the first of the new.
    assembler_.Reset();
    {
        const std::lock_guard lock(mutex_);
        // Set together with the counter, so a test woken by WaitForConnections can send at once.
        connection_ = accepted;
        ++connections_;
    }
    changed_.notify_all();
}

bool ScriptedPeer::ReadConnection() {
    int connection = -1;
    {
        const std::lock_guard lock(mutex_);
        connection = connection_;
    }
    if (connection < 0) {
        return false;
    }
    std::array<uint8_t, kReadChunkBytes> chunk{};
    for (;;) {
        const ssize_t got = recv(connection, chunk.data(), chunk.size(), 0);
        if (got > 0) {
            // Frames completed here reach OnRawFrame, which locks mutex_; holding the lock around
            // this call would deadlock.
            assembler_.Feed(chunk.data(), static_cast<int32_t>(got));
            if (hang_up_now_) {
                hang_up_now_ = false;
                return false;
            }
            continue;
        }
        // Nothing more is waiting and the connection is still open; the next poll reports later
        // bytes.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return true;
        }
        return false;
    }
}

void ScriptedPeer::DropConnection() {
    {
        const std::lock_guard lock(mutex_);
        if (connection_ < 0) {
            return;
        }
        // Closed under the lock, so a Send on another thread cannot write to a descriptor that is
        // closed or already reused.
        close(connection_);
        connection_ = -1;
        ++closed_;
    }
    changed_.notify_all();
}

void ScriptedPeer::OnRawFrame(const uint8_t* raw, int32_t count) {
    std::array<uint8_t, Uecp::kMaxStuffedFrame> unstuffed{};
    const int32_t length = UnstuffFrame(raw, count, unstuffed.data());
    const std::unique_ptr<FrameData> parsed = ParseFrame(raw, count);
    PeerFrame frame;
    // Beyond this length both address bytes are present; a shorter frame keeps address 0.
    if (length > kOffsetSequence) {
        frame.address = static_cast<uint16_t>((unstuffed[kOffsetAddress] << kBitsPerByte) |
                                              unstuffed[kOffsetAddress + 1]);
    }
    frame.sequence = parsed->sequence;
    frame.crc_ok = parsed->crc_ok;
    if (parsed->Size() > 0) {
        frame.message.assign(parsed->Data(), parsed->Data() + parsed->Size());
    }
    std::shared_ptr<const Script> script;
    {
        const std::lock_guard lock(mutex_);
        // Counted before the script runs, so WaitForFrames can return before the reply has been
        // sent. Frames with a bad CRC count and reach the script too.
        ++frame_count_;
        if (keep_frames_) {
            frames_.push_back(frame);
        }
        script = script_;
    }
    changed_.notify_all();
    // Called without the lock, so a script may itself use Send, SetScript or Frames.
    const std::vector<PeerReply> replies = (*script)(frame);
    if (!replies.empty()) {
        Send(replies, frame.address, frame.sequence);
    }
    // The exchange uses up the request with this one frame. Keeping the old hang_up_now_ matters
    // when one read holds two frames: the second would otherwise clear what the first had set.
    hang_up_now_ = hang_up_after_next_.exchange(false) || hang_up_now_;
}

bool ScriptedPeer::WriteToClient(const std::vector<uint8_t>& bytes) {
    // Held for the whole write, so replies and a test's Send never mix their bytes, and the
    // connection cannot be closed midway.
    const std::lock_guard lock(mutex_);
    if (connection_ < 0) {
        return false;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // The socket may take only part: if 200 of 300 bytes go out, the next send starts at
        // offset 200. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
        // SIGPIPE that would end the test program.
        const ssize_t n = send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd room = {connection_, POLLOUT, 0};
            // Waits for room in the send buffer; after kWaitMs without any, the write fails,
            // perhaps with part of the bytes sent.
            if (poll(&room, 1, kWaitMs) == 1) {
                continue;
            }
        }
        return false;
    }
    return true;
}
