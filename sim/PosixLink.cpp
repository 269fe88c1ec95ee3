/*
 * Opens the simulator's TCP sockets and pseudo-terminals through POSIX calls. Each descriptor goes
 * into a UniqueFd as soon as it is created, so an early return on failure also closes it.
 * Listening sockets, accepted connections and the pseudo-terminal's master side are handed out
 * non-blocking. IPv4 addresses stay in network byte order throughout, while ports are converted at
 * the socket calls.
 */
#include "sim/PosixLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace sim {
namespace {

bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Atomic, so the call can be swapped while another thread is accepting.
std::atomic<AcceptCall> g_accept{&accept4};

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // Release empties other before Reset closes the descriptor held here, so one object alone
        // ends up owning the moved one.
        Reset(other.Release());
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// Must not be given the descriptor already held, which would be closed and then kept. With the
// default -1 it closes and leaves the object empty, so a repeated call does nothing.
void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
}

std::optional<uint32_t> ResolveIpv4(const std::string& host) {
    in_addr parsed{};
    // A dotted address is taken as it is; other texts go to the resolver, which may block.
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
        return parsed.s_addr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    sockaddr_in address{};
    // The AF_INET hint makes the result a sockaddr_in. Only the first address found is used, and
    // it is copied out before the list is freed.
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);
    return address.sin_addr.s_addr;
}

std::string Ipv4Text(uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    std::array<char, INET_ADDRSTRLEN> text{};
    inet_ntop(AF_INET, &value, text.data(), static_cast<socklen_t>(text.size()));
    return text.data();
}

UniqueFd ListenTcp(uint32_t address, uint16_t port, uint16_t& bound_port, std::string& error) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = ErrnoText("socket");
        return {};
    }
    // A rebooted device listens on its port again while old connections linger in TIME_WAIT.
    const int on = 1;
    setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        error = ErrnoText(("bind " + Ipv4Text(address) + ":" + std::to_string(port)).c_str());
        return {};
    }
    if (listen(fd.Get(), SOMAXCONN) != 0 || !SetNonBlocking(fd.Get())) {
        error = ErrnoText("listen");
        return {};
    }
    // With port 0 the kernel chose the port during bind, so it is read back from the socket.
    // bound_port is written only on success.
    socklen_t length = sizeof(local);
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &length);
    bound_port = ntohs(local.sin_port);
    return fd;
}

AcceptCall SetAcceptCall(AcceptCall call) {
    return g_accept.exchange(call != nullptr ? call : &accept4);
}

UniqueFd AcceptTcp(int listen_fd, std::string& peer, int& error) {
    sockaddr_in remote{};
    socklen_t length = sizeof(remote);
    // Passing the flags to accept4 sets them as the descriptor is created, since Linux does not
    // carry O_NONBLOCK over from the listening socket.
    UniqueFd fd(g_accept.load()(listen_fd, reinterpret_cast<sockaddr*>(&remote), &length,
                                SOCK_NONBLOCK | SOCK_CLOEXEC));
    // errno is saved before the later calls can overwrite it.
    error = fd.Valid() ? 0 : errno;
    if (fd.Valid()) {
        const int on = 1;
        // Sends small writes at once instead of holding them until earlier data is acknowledged.
        setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        peer = Ipv4Text(remote.sin_addr.s_addr) + ":" + std::to_string(ntohs(remote.sin_port));
    }
    return fd;
}

void ResetConnection(UniqueFd fd) {
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    const linger abort{1, 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    fd.Reset();
}

std::optional<Pty> OpenPty(std::string& error) {
    Pty pty;
    pty.master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The other side can be opened only after grantpt and unlockpt have succeeded.
    if (!pty.master.Valid() || grantpt(pty.master.Get()) != 0 || unlockpt(pty.master.Get()) != 0) {
        error = ErrnoText("pseudo-terminal");
        return std::nullopt;
    }
    std::array<char, 128> name{};
    if (ptsname_r(pty.master.Get(), name.data(), name.size()) != 0) {
        error = ErrnoText("ptsname");
        return std::nullopt;
    }
    pty.path = name.data();
    // With no open descriptor on this side, reads from the master would fail with EIO once a
    // client hangs up. O_NOCTTY keeps the terminal from becoming the process's controlling one.
    pty.held_open.Reset(open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    if (!pty.held_open.Valid() || tcgetattr(pty.held_open.Get(), &settings) != 0) {
        error = ErrnoText(pty.path.c_str());
        return std::nullopt;
    }
    // Raw mode turns off echo, line buffering and newline translation, so binary frames pass
    // unchanged. The settings belong to the terminal rather than to this descriptor, so a client
    // that opens the path later finds them in force.
    cfmakeraw(&settings);
    tcsetattr(pty.held_open.Get(), TCSANOW, &settings);
    if (!SetNonBlocking(pty.master.Get())) {
        error = ErrnoText("pseudo-terminal");
        return std::nullopt;
    }
    return pty;
}

}  // namespace sim
