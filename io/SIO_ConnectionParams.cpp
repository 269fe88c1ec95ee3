/*
 * Holds the COM port, line settings and timeouts of a serial connection and copies them through
 * the base class interface.
 */
#include "io/SIO_ConnectionParams.h"

namespace {
constexpr int16_t kClonePort = 1;
}  // namespace

SIO_ConnectionParams::SIO_ConnectionParams(int16_t com_port, uint32_t baud_rate)
    : UECP_IO_ConnectionParams(kKindSerial), port(com_port), dcb(DefaultSerialDcb(kDefaultBaudRate)) {
    dcb.baud_rate = baud_rate;
    connect_timeout = kDefaultConnectTimeoutMs;
    read_timeout = kDefaultReadTimeoutMs;
    send_timeout = kDefaultSendTimeoutMs;
}

void SIO_ConnectionParams::CopyFrom(const UECP_IO_ConnectionParams& other) {
    UECP_IO_ConnectionParams::CopyFrom(other);
    // A source of another kind hands over only what the base class copies; port and dcb then keep
    // their values.
    if (const auto* serial = dynamic_cast<const SIO_ConnectionParams*>(&other)) {
        port = serial->port;
        dcb = serial->dcb;
    }
}

std::unique_ptr<UECP_IO_ConnectionParams> SIO_ConnectionParams::Clone() const {
    auto copy = std::make_unique<SIO_ConnectionParams>(kClonePort, kDefaultBaudRate);
    // The source is a serial block here, so port and dcb are replaced along with the base fields.
    copy->CopyFrom(*this);
    return copy;
}
