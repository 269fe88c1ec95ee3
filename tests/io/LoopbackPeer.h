#pragma once

#include <cstdint>
#include <vector>

#include "io/AutoFrameBuffer.h"
#include "tests/io/FrameCollector.h"

// Test peers on 127.0.0.1 with ephemeral ports only.

// An owned descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    int Release();
    void Reset();

private:
    int fd_;
};

// A listening socket on 127.0.0.1 and a port chosen by the system.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 8);
    uint16_t Port() const { return port_; }
    // The next connection, blocking, or an invalid descriptor after timeout_ms.
    Descriptor Accept(int timeout_ms = 10000);
    // Connects clients that are never accepted until a further connection attempt stays
    // unanswered, so the next connect to this port hangs until its own time-out.
    bool FillBacklog();

private:
    Descriptor listener_;
    uint16_t port_ = 0;
    std::vector<Descriptor> fillers_;
};

// A bound port nobody listens on: connecting to it is refused at once.
class UnlistenedPort {
public:
    UnlistenedPort();
    uint16_t Port() const { return port_; }

private:
    Descriptor socket_;
    uint16_t port_ = 0;
};

// Writes every byte (blocking, never SIGPIPE); false when the link broke.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes);
// Reads from fd into the collector's assembler until it holds count frames or timeout_ms pass.
bool ReadFrames(int fd, AutoFrameBuffer& assembler, FrameCollector& frames, size_t count,
                int timeout_ms = 10000);
// Number of open descriptors of this process.
int OpenDescriptorCount();
