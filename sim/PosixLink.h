#pragma once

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
// The next pending connection, non-blocking, with "address:port" of the peer.
UniqueFd AcceptTcp(int listen_fd, std::string& peer);

// A pseudo-terminal in raw mode: the master side for the device, and the other side held
// open so the line stays up while no client has it open.
struct Pty {
    UniqueFd master;
    UniqueFd held_open;
    std::string path;
};
std::optional<Pty> OpenPty(std::string& error);

}  // namespace sim
