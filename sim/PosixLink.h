#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// Owns one file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// IPv4 address (network byte order) of a dotted address or a host name.
std::optional<uint32_t> ResolveIpv4(const std::string& host);
std::string Ipv4Text(uint32_t address);

// A non-blocking listening TCP socket bound to exactly that address; port 0 picks a free one,
// which bound_port then tells.
UniqueFd ListenTcp(uint32_t address, uint16_t port, uint16_t& bound_port, std::string& error);
// The next pending connection, non-blocking, with "address:port" of the peer; without one,
// error holds the errno of the failed accept (EAGAIN when none is waiting).
UniqueFd AcceptTcp(int listen_fd, std::string& peer, int& error);
// Closes an accepted connection with a reset (no orderly close): the peer's next read or write
// fails at once, as against a device that refuses the connection.
void ResetConnection(UniqueFd fd);

// The accept4(2) that AcceptTcp calls; tests count calls and inject failures through it.
using AcceptCall = int (*)(int listen_fd, sockaddr* address, socklen_t* length, int flags);
// nullptr restores accept4. Returns the call that was in force.
AcceptCall SetAcceptCall(AcceptCall call);

// A pseudo-terminal in raw mode: the master side for the device, and the other side held
// open so the line stays up while no client has it open.
struct Pty {
    UniqueFd master;
    UniqueFd held_open;
    std::string path;
};
std::optional<Pty> OpenPty(std::string& error);

}  // namespace sim
