/*
 * Holds the host, port and timeouts of a TCP connection and copies them through the base class
 * interface. The constructor and CopyFrom both set the host through SetHost, so its length limit
 * holds on either path.
 */
#include "io/TCP_ConnectionParams.h"

#include "uecp/core/UecpPort.h"

namespace {
constexpr std::string_view kCloneHost = "127.0.0.1";
}  // namespace

TCP_ConnectionParams::TCP_ConnectionParams(std::string_view host_text, uint16_t tcp_port)
    : UECP_IO_ConnectionParams(kKindTcp), port(tcp_port) {
    SetHost(host_text);
    connect_timeout = kDefaultConnectTimeoutMs;
    read_timeout = kDefaultReadTimeoutMs;
    send_timeout = kDefaultSendTimeoutMs;
}

void TCP_ConnectionParams::CopyFrom(const UECP_IO_ConnectionParams& other) {
    UECP_IO_ConnectionParams::CopyFrom(other);
    // Parameters of another kind hand over only what the base class copies; host, ip and port stay
    // as they were.
    if (const auto* tcp = dynamic_cast<const TCP_ConnectionParams*>(&other)) {
        SetHost(tcp->host);
        ip = tcp->ip;
        port = tcp->port;
    }
}

std::unique_ptr<UECP_IO_ConnectionParams> TCP_ConnectionParams::Clone() const {
    auto copy = std::make_unique<TCP_ConnectionParams>(kCloneHost, Uecp::kDefaultTcpPort);
    // The source is a TCP block, so the host and port given to the constructor are replaced.
    copy->CopyFrom(*this);
    return copy;
}

void TCP_ConnectionParams::SetHost(std::string_view host_text) {
    // Longer text is cut to its first kMaxHostChars characters without an error; shorter text is
    // taken whole.
    host.assign(host_text.substr(0, kMaxHostChars));
}
