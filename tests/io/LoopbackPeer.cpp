/*
 * Gives transport tests real peers on the loopback interface and helpers to move bytes through
 * them. Sockets are bound to a port the system picks, which is read back for the test to connect
 * to, and Descriptor closes them when their owner goes. WriteAll and ReadFrames work on a plain
 * descriptor and report failure by returning false.
 */
#include "tests/io/LoopbackPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr int kProbeMs = 200;
constexpr int kMaxFillers = 16;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

Descriptor BoundLoopbackSocket() {
    Descriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 asks the system for a free port; BoundPort finds out afterwards which one it gave.
    const sockaddr_in address = Loopback(0);
    bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return fd;
}

}  // namespace

Descriptor::~Descriptor() {
    Reset();
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this check, moving an object onto itself would close the very descriptor it should
    // keep.
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

// Hands the descriptor to the caller without closing it; -1 marks this object as empty.
int Descriptor::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Descriptor::Reset() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

LoopbackListener::LoopbackListener(int backlog) : listener_(BoundLoopbackSocket()) {
    listen(listener_.Get(), backlog);
    port_ = BoundPort(listener_.Get());
}

Descriptor LoopbackListener::Accept(int timeout_ms) {
    pollfd ready = {listener_.Get(), POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) != 1) {
        return Descriptor();
    }
    // A failed accept4 returns -1, which makes the same empty Descriptor as the time-out above.
    return Descriptor(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

bool LoopbackListener::FillBacklog() {
    const sockaddr_in address = Loopback(port_);
    // The tries must outnumber the backlog: the default of 8 is used up within 16, while a backlog
    // far above 16 would end in false.
    for (int i = 0; i < kMaxFillers; ++i) {
        Descriptor client(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (connect(client.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
            errno != EINPROGRESS) {
            return false;
        }
        pollfd done = {client.Get(), POLLOUT, 0};
        // The kernel completes a loopback connection without any accept while the backlog has
        // room, so silence for kProbeMs is taken to mean that it is full.
        const bool answered = poll(&done, 1, kProbeMs) == 1;
        fillers_.push_back(std::move(client));
        if (!answered) {
            return true;
        }
    }
    return false;
}

// port_ is read from socket_, so socket_ has to be declared first in the class. The socket is
// never put into listening state, which is why connections are refused.
UnlistenedPort::UnlistenedPort() : socket_(BoundLoopbackSocket()), port_(BoundPort(socket_.Get())) {}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // send works on sockets only. For other descriptors, such as a pseudo-terminal, the same
        // remaining bytes go out through write.
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = write(fd, bytes.data() + sent, bytes.size() - sent);
            if (w <= 0) {
                return false;
            }
            sent += static_cast<size_t>(w);
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The assembler must deliver to frames, since only the collector's count ends the loop
// successfully.
bool ReadFrames(int fd, AutoFrameBuffer& assembler, FrameCollector& frames, size_t count, int timeout_ms) {
    // One deadline for the whole call, so bytes that trickle in do not prolong it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    uint8_t chunk[512];
    while (frames.Frames().size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd ready = {fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1) {
            return false;
        }
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        // 0 means that the peer closed the connection, so no further frames can come.
        if (got <= 0) {
            return false;
        }
        assembler.Feed(chunk, static_cast<int32_t>(got));
    }
    return true;
}

int OpenDescriptorCount() {
    int count = 0;
    // The entries include "." and ".." and the descriptor opendir itself holds. This surplus is
    // the same in every call, so the difference between two results is exact.
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}
