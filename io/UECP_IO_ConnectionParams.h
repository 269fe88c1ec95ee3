#pragma once

#include <cstdint>
#include <memory>

#include "uecp/core/ResultCode.h"

class UECP_IO;

// Called on the transport's receive thread; must not close or delete the transport.
using IOCallback = void (*)(UECP_IO* transport, int32_t event, ResultCode result, void* user_data);

// What every kind of connection has: its kind, the three time-outs and the open-in-thread
// option with its callback.
class UECP_IO_ConnectionParams {
public:
    static constexpr int32_t kKindNone = 0;
    static constexpr int32_t kKindTcp = 1;
    static constexpr int32_t kKindSerial = 2;
    static constexpr int32_t kDefaultTimeoutMs = 1000;
    static constexpr int32_t kEventOpenResult = 1;  // callback event: result of an open

    // kind never changes: assign through CopyFrom.
    UECP_IO_ConnectionParams& operator=(const UECP_IO_ConnectionParams&) = delete;
    virtual ~UECP_IO_ConnectionParams() = default;

    // Copies the shared fields, never kind; a derived class adds its own fields when other
    // has the same kind.
    virtual void CopyFrom(const UECP_IO_ConnectionParams& other);
    virtual std::unique_ptr<UECP_IO_ConnectionParams> Clone() const = 0;

    const int32_t kind;
    int32_t connect_timeout = kDefaultTimeoutMs;  // ms to establish the connection
    int32_t read_timeout = kDefaultTimeoutMs;     // ms per frame wait, and to drain a graceful TCP close
    int32_t send_timeout = kDefaultTimeoutMs;     // ms for all bytes of one send to leave
    uint8_t open_in_thread = 0;                   // TCP: the receive thread connects, then calls back
    IOCallback callback = nullptr;
    void* user_data = nullptr;  // handed to callback, never dereferenced here

protected:
    explicit UECP_IO_ConnectionParams(int32_t connection_kind) : kind(connection_kind) {}
    UECP_IO_ConnectionParams(const UECP_IO_ConnectionParams&) = default;
};
