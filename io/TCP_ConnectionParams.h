#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/UECP_IO_ConnectionParams.h"

class TCP_ConnectionParams : public UECP_IO_ConnectionParams {
public:
    static constexpr size_t kMaxHostChars = 511;  // the host field holds 512 with its terminator
    static constexpr int32_t kDefaultConnectTimeoutMs = 5000;
    static constexpr int32_t kDefaultReadTimeoutMs = 3000;
    static constexpr int32_t kDefaultSendTimeoutMs = 3000;
    static constexpr uint32_t kResolveHost = 0;  // ip values meaning "look up host"
    static constexpr uint32_t kUnresolvedAddress = 0xFFFFFFFFu;

    TCP_ConnectionParams(std::string_view host_text, uint16_t tcp_port);

    void CopyFrom(const UECP_IO_ConnectionParams& other) override;
    std::unique_ptr<UECP_IO_ConnectionParams> Clone() const override;

    void SetHost(std::string_view host_text);

    std::string host;            // name or dotted IPv4 text, at most kMaxHostChars
    uint32_t ip = kResolveHost;  // IPv4 in network byte order; 0 or all ones: resolve host
    uint16_t port;
};
