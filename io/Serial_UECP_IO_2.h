#pragma once

#include <cstdint>

#include "io/SIO_ConnectionParams.h"
#include "io/SerialDcb.h"
#include "io/UECP_IO.h"

// UECP over a serial line: the tty that SerialDevicePath gives for the COM number, opened
// exclusively, non-blocking, in raw mode at the block's line settings, with DTR and RTS as
// the block sets them.
class Serial_UECP_IO_2 : public UECP_IO {
public:
    explicit Serial_UECP_IO_2(FrameReader* sink);
    ~Serial_UECP_IO_2() override;

    void Run() override;
    // The flag does not matter: a serial line closes the same way either way.
    void Close(bool immediate) override;
    // Result::kOk when every byte left within send_timeout, else Result::kSendTimeout;
    // Result::kDeviceNotOpen before any parameters were set.
    ResultCode Send(const uint8_t* bytes, int32_t count) override;
    // The send queue is never used: Send writes directly.
    int32_t RawWrite(const uint8_t* bytes, int32_t count) override;
    int32_t RawRead(uint8_t* buffer, int32_t size) override;

    // Result::kDeviceAlreadyOpen while open; Result::kConnect for a missing or busy device
    // or settings the line cannot take.
    ResultCode Open(const SIO_ConnectionParams& params);
    ResultCode OpenPort();
    void ClosePort();

private:
    int port_fd_ = -1;  // written only while the receive thread is not running
    SerialDcb dcb_;
    uint16_t port_ = 0;
};
