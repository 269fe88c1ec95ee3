/*
 * Connects to a device over IPv4, writes outgoing bytes straight to the socket and reads incoming
 * ones on the receive thread. Open stores the parameters and resolves the host, then either
 * connects and starts the thread, or starts the thread and lets Run connect. Run waits for data
 * and calls PumpReceived, which comes back here through RawRead. The connecting, receiving and
 * sending code share the descriptor in sock_, where -1 means none. When the peer ends the link,
 * Run leaves the socket and the open flag to Close, which must come before another Open.
 */
#include "io/TCP_UECP_IO_2.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "io/DescriptorWrite.h"
#include "io/HostLookup.h"
#include "io/MsTimer.h"
#include "io/PollEvent.h"

namespace {

// Poll reports these without being asked. POLLRDHUP is left out because unread data may still be
// waiting; RawRead's end of stream settles that case.
constexpr short kPeerGone = POLLHUP | POLLERR | POLLNVAL;

// EINTR counts too: an interrupted call says nothing about the link, so the caller just tries
// again later.
bool IsWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

TCP_UECP_IO_2::TCP_UECP_IO_2(FrameReader* sink) : UECP_IO(sink) {}

TCP_UECP_IO_2::~TCP_UECP_IO_2() {
    // This cannot wait for the base destructor: by then host_ and the Run override are gone, while
    // the thread could still be using them.
    TCP_UECP_IO_2::Close(true);
}

ResultCode TCP_UECP_IO_2::Open(const TCP_ConnectionParams& params) {
    const ResultCode set = SetParams(params);
    if (set != Result::kOk) {
        return set;
    }
    // Comes after SetParams, which refuses while this flag is up; from here on a second Open gets
    // kDeviceAlreadyOpen.
    SetConnecting(true);
    ClearFailure();
    port_ = params.port;
    ip_ = params.ip;
    host_ = params.host;
    ResetSendQueue();
    // Only a cancelled lookup ends the open here. An unresolvable name goes on to Connect, so that
    // a threaded open reports it through the callback.
    if (ResolveHost() != Result::kOk) {
        SetConnecting(false);
        return Result::kCancelledByUser;
    }
    if (params.open_in_thread != 0) {
        if (!Start()) {
            SetConnecting(false);
            return Result::kConnect;
        }
        return Result::kOk;
    }
    const ResultCode connected = Connect();
    if (connected != Result::kOk) {
        return connected;
    }
    // The open flag is already set, so Run skips its own Connect and goes straight to reading.
    if (!Start()) {
        Disconnect(true);
        SetOpen(false);
        return Result::kConnect;
    }
    return Result::kOk;
}

ResultCode TCP_UECP_IO_2::ResolveHost() {
    if (ip_ != TCP_ConnectionParams::kResolveHost && ip_ != TCP_ConnectionParams::kUnresolvedAddress) {
        return Result::kOk;
    }
    in_addr dotted{};
    if (inet_pton(AF_INET, host_.c_str(), &dotted) == 1) {
        ip_ = dotted.s_addr;  // what the lookup would find, without a helper thread
        return Result::kOk;
    }
    int lookup_error = 0;
    const ResultCode found = LookUpIpv4(host_, abort_, ip_, lookup_error);
    if (found == Result::kCancelledByUser) {
        return found;
    }
    if (found != Result::kOk) {
        // Also takes short forms such as 127.1, which inet_pton refuses.
        ip_ = inet_addr(host_.c_str());  // all ones for a text that is no dotted address
        if (ip_ == TCP_ConnectionParams::kUnresolvedAddress) {
            NoteFailure(LookupFailure(host_, lookup_error));
        }
    }
    return Result::kOk;
}

ResultCode TCP_UECP_IO_2::Connect() {
    const UECP_IO_ConnectionParams* params = GetParams();
    if (params == nullptr) {
        return Result::kOpenParamsNotSet;
    }
    ResultCode result = Result::kOk;
    if (sock_.load() >= 0) {
        result = Result::kDeviceAlreadyOpen;
    } else if (ip_ == TCP_ConnectionParams::kUnresolvedAddress) {
        result = Result::kConnect;  // never aim a connection at the broadcast address
        NoteFailure({LinkFailureKind::kNoUsableAddress, host_, 0, 0});  // a failed lookup said it first
    } else {
        result = ConnectSocket(*params);
        // A connect that completed at once never waited on the abort event.
        if (result == Result::kOk && abort_ != nullptr && abort_->IsSet()) {
            result = Result::kCancelledByUser;
        }
    }
    SetConnecting(false);
    if (result == Result::kOk) {
        SetOpen(true);
    } else if (result != Result::kDeviceAlreadyOpen) {
        // Brings sock_ back to -1, so a later attempt is not refused as already open. With
        // kDeviceAlreadyOpen the socket belongs to the existing connection and must stay.
        Disconnect(true);
    }
    // The flags are settled first, so the callback sees the final state. After a stop request it
    // is not called.
    if (!IsStopRequested() && params->open_in_thread != 0) {
        NotifyOpenResult(result);
    }
    return result;
}

ResultCode TCP_UECP_IO_2::ConnectSocket(const UECP_IO_ConnectionParams& params) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        NoteFailure({LinkFailureKind::kNoSocket, {}, errno, 0});
        return Result::kConnect;
    }
    // Stored before connecting, so that Connect's cleanup finds the descriptor whichever step
    // below fails.
    sock_.store(fd);
    peer_closed_ = false;
    const int on = 1;
    // Frames are small and each request waits for its reply: Nagle would only delay them.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only the port needs converting; ip_ is already in network byte order.
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = ip_;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        return Result::kOk;
    }
    if (errno != EINPROGRESS) {
        NoteFailure(ConnectFailure(errno));
        return Result::kConnect;
    }
    // The stop event ends only the receive thread's connect; the abort event ends either.
    const bool stoppable = params.open_in_thread != 0 && HasThread();
    const int ready =
        WaitForDescriptor(fd, POLLOUT, stoppable ? &StopEvent() : nullptr, abort_, params.connect_timeout);
    if (ready == kWaitStopped) {
        return Result::kCancelledByUser;
    }
    if (ready == kWaitTimedOut) {
        NoteFailure({LinkFailureKind::kConnectTimedOut, PeerText(), 0, params.connect_timeout});
        return Result::kConnect;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    // Becoming writable only means that the attempt has ended; SO_ERROR tells whether it
    // succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    if (error != 0) {
        NoteFailure(ConnectFailure(error));
        return Result::kConnect;
    }
    return Result::kOk;
}

std::string TCP_UECP_IO_2::PeerText() const {
    in_addr address{};
    address.s_addr = ip_;
    std::array<char, INET_ADDRSTRLEN> text{};
    inet_ntop(AF_INET, &address, text.data(), static_cast<socklen_t>(text.size()));
    return std::string(text.data()) + ":" + std::to_string(port_);
}

LinkFailure TCP_UECP_IO_2::ConnectFailure(int error) const {
    return {error == ECONNREFUSED ? LinkFailureKind::kRefused : LinkFailureKind::kConnectFailed, PeerText(),
            error, 0};
}

// Zero means the caller has no errno, so the socket is asked for its pending error. Run calls this
// with zero even after RawRead has noted a failure; NoteFailure keeps the earlier reason.
void TCP_UECP_IO_2::NoteLinkEnd(int read_error) {
    if (read_error == 0) {
        socklen_t length = sizeof(read_error);
        getsockopt(sock_.load(), SOL_SOCKET, SO_ERROR, &read_error, &length);
    }
    if (read_error == ECONNRESET) {
        NoteFailure({LinkFailureKind::kResetByDevice, {}, read_error, 0});
    } else if (read_error == EPIPE) {
        // A send after the device closed its end: closed, whichever side noticed first.
        NoteFailure({LinkFailureKind::kClosedByDevice, {}, 0, 0});
    } else if (read_error != 0) {
        NoteFailure({LinkFailureKind::kLost, {}, read_error, 0});
    } else {
        NoteFailure({LinkFailureKind::kClosedByDevice, {}, 0, 0});
    }
}

void TCP_UECP_IO_2::Disconnect(bool immediate) {
    const int fd = sock_.load();
    if (fd < 0) {
        return;
    }
    if (immediate) {
        shutdown(fd, SHUT_RDWR);
    } else {
        shutdown(fd, SHUT_WR);
        // Let the peer see our end and collect what it still sends, up to read_timeout.
        const int32_t timeout_ms = GetParams()->read_timeout;
        const MsTimer timer;
        uint8_t discard[kDrainPieceBytes];
        for (;;) {
            const ssize_t got = recv(fd, discard, sizeof(discard), 0);
            if (got == 0 || (got < 0 && !IsWouldBlock(errno))) {
                break;
            }
            // One timer covers the whole drain, so a peer that keeps sending cannot prolong it:
            // with a read_timeout of 1000 and 400 ms gone, the next wait lasts at most 600 ms.
            const int32_t remaining = timer.Remaining(timeout_ms);
            if (remaining == 0) {
                break;
            }
            if (got < 0) {
                WaitForDescriptor(fd, POLLIN, nullptr, remaining);
            }
        }
    }
    CloseSocket();
}

void TCP_UECP_IO_2::CloseSocket() {
    // Taking the value and leaving -1 in one step means a descriptor is closed once, however often
    // this is called.
    const int fd = sock_.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
}

void TCP_UECP_IO_2::Close(bool immediate) {
    // The thread has to stop first: it reads from the same socket, and would compete with the
    // drain in Disconnect or use a closed descriptor.
    Stop();
    Disconnect(immediate);
    SetOpen(false);
    SetConnecting(false);
}

void TCP_UECP_IO_2::Run() {
    if (GetParams()->open_in_thread != 0 && !IsOpen()) {
        Connect();
    }
    while (IsOpen() && !IsStopRequested()) {
        const int events = WaitForDescriptor(sock_.load(), POLLIN | POLLRDHUP, &StopEvent(), -1);
        if (events == kWaitStopped) {
            break;
        }
        // If 300 bytes arrive followed by the end of the stream, PumpReceived reads 256 and 44 and
        // returns on the short read. The next poll reports POLLIN again, RawRead gets 0 and sets
        // peer_closed_.
        if ((events & POLLIN) != 0 && !IsStopRequested()) {
            PumpReceived();
        }
        // Data that came with the end of the stream has been delivered above.
        if (peer_closed_ || (events & kPeerGone) != 0) {
            NoteLinkEnd(0);
            OnDisconnected();
            break;
        }
    }
    SignalStopEvent();
}

ResultCode TCP_UECP_IO_2::Send(const uint8_t* bytes, int32_t count) {
    const UECP_IO_ConnectionParams* params = GetParams();
    if (params == nullptr) {
        return Result::kDeviceNotOpen;
    }
    // Any shortfall ends as kSendTimeout, whatever held the bytes back.
    if (WriteWithin(sock_.load(), DescriptorKind::kSocket, bytes, count, params->send_timeout) < count) {
        OnSendError();
        return Result::kSendTimeout;
    }
    return Result::kOk;
}

int32_t TCP_UECP_IO_2::RawWrite(const uint8_t* /*bytes*/, int32_t /*count*/) {
    return 0;
}

// Returns 0 both when nothing is waiting and at the end of the stream; peer_closed_ tells Run
// which it was.
int32_t TCP_UECP_IO_2::RawRead(uint8_t* buffer, int32_t size) {
    const ssize_t got = recv(sock_.load(), buffer, static_cast<size_t>(size), 0);
    if (got < 0) {
        const int error = errno;
        if (IsWouldBlock(error)) {
            return 0;
        }
        NoteLinkEnd(error);
        return kRawReadFailed;
    }
    if (got == 0) {
        peer_closed_ = true;
    }
    return static_cast<int32_t>(got);
}
