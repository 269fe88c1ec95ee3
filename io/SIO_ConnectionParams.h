#pragma once

#include <cstdint>
#include <memory>

#include "io/SerialDcb.h"
#include "io/UECP_IO_ConnectionParams.h"

class SIO_ConnectionParams : public UECP_IO_ConnectionParams {
public:
    static constexpr int32_t kDefaultConnectTimeoutMs = 500;
    static constexpr int32_t kDefaultReadTimeoutMs = 2000;
    static constexpr int32_t kDefaultSendTimeoutMs = 2000;
    static constexpr uint32_t kDefaultBaudRate = 9600;

    // The line settings are the default block (8 data bits, no parity, 1 stop bit) at baud_rate.
    SIO_ConnectionParams(int16_t com_port, uint32_t baud_rate);

    void CopyFrom(const UECP_IO_ConnectionParams& other) override;
    std::unique_ptr<UECP_IO_ConnectionParams> Clone() const override;

    int16_t port;  // COM port number, 1 for COM1
    SerialDcb dcb;
};
