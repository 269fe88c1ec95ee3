#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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
    // 0 when every byte left within send_timeout, else 5; 3 before any parameters were set.
    ResultCode Send(const uint8_t* bytes, int32_t count) override;
    // The send queue is never used: Send writes directly.
    int32_t RawWrite(const uint8_t* bytes, int32_t count) override;
    int32_t RawRead(uint8_t* buffer, int32_t size) override;

    // Resolves the host and connects, in this thread or (open_in_thread) in the receive
    // thread, which then reports through the callback. 4 while connecting or open, 8 when
    // the connection cannot be made.
    ResultCode Open(const TCP_ConnectionParams& params);
    // 0, 4 with a socket present, 8 on any failure, 1 when a stop ends a connect made by the
    // receive thread, 2 before any parameters were set.
    ResultCode Connect();
    void Disconnect(bool immediate);

private:
    void ResolveHost();
    ResultCode ConnectSocket(const UECP_IO_ConnectionParams& params);
    void CloseSocket();

    std::atomic<int> sock_{-1};  // written by the connecting thread, read by Send
    std::string host_;
    uint16_t port_ = 0;
    uint32_t ip_ = 0;           // network byte order
    bool peer_closed_ = false;  // receive thread: a read returned end of stream
};
