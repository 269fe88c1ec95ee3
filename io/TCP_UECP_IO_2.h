#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "io/PollEvent.h"
#include "io/TCP_ConnectionParams.h"
#include "io/UECP_IO.h"

// UECP over a TCP connection (IPv4 client). The socket is non-blocking with TCP_NODELAY;
// the receive thread waits on the socket and the stop event together.
class TCP_UECP_IO_2 : public UECP_IO {
public:
    static constexpr int32_t kDrainPieceBytes = 1024;  // read size while draining a graceful close

    explicit TCP_UECP_IO_2(FrameReader* sink);
    ~TCP_UECP_IO_2() override;

    void Run() override;
    void Close(bool immediate) override;
    // kOk when every byte left within send_timeout, else kSendTimeout; kDeviceNotOpen before any
    // parameters were set.
    ResultCode Send(const uint8_t* bytes, int32_t count) override;
    // The send queue is never used: Send writes directly.
    int32_t RawWrite(const uint8_t* bytes, int32_t count) override;
    int32_t RawRead(uint8_t* buffer, int32_t size) override;

    // Resolves the host and connects, in this thread or (open_in_thread) in the receive
    // thread, which then reports through the callback. kDeviceAlreadyOpen while connecting or
    // open, kConnect when the connection cannot be made (GetLinkFailure tells why),
    // kCancelledByUser when the abort event ended the name lookup or the connect.
    ResultCode Open(const TCP_ConnectionParams& params);
    // kOk, kDeviceAlreadyOpen with a socket present, kConnect on any failure, kCancelledByUser
    // when a stop (of a connect made by the receive thread) or the abort event ends it,
    // kOpenParamsNotSet before any parameters were set.
    ResultCode Connect();
    void Disconnect(bool immediate);
    // Before Open: once set, the event ends the name lookup and the connect at once with
    // kCancelledByUser, also when it was set before they began. Not owned; null for none.
    void SetAbortEvent(const PollEvent* abort) { abort_ = abort; }

private:
    // kOk, or kCancelledByUser when the abort event ended the lookup. A name that cannot be resolved leaves
    // the unresolved address, which Connect refuses.
    ResultCode ResolveHost();
    ResultCode ConnectSocket(const UECP_IO_ConnectionParams& params);
    void CloseSocket();
    // "address:port" of the device.
    std::string PeerText() const;
    // Why a connect failed with that errno.
    LinkFailure ConnectFailure(int error) const;
    // Why the receive thread saw the connection end.
    void NoteLinkEnd(int read_error);

    std::atomic<int> sock_{-1};  // written by the connecting thread, read by Send
    std::string host_;
    uint16_t port_ = 0;
    uint32_t ip_ = 0;                   // network byte order
    bool peer_closed_ = false;          // receive thread: a read returned end of stream
    const PollEvent* abort_ = nullptr;  // set before Open, read by whichever thread connects
};
