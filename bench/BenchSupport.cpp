/*
 * Sets up the two ends of a loopback exchange: a connected client socket, and a simulator server
 * started in this process with zero flash and erase times. The caller owns what either function
 * returns and has to close the descriptor itself.
 */
#include "bench/BenchSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // The caller gets only -1, so the descriptor has to be released here.
        close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<sim::SimServer> StartInstantDevice(sim::Journal& journal, std::string& error) {
    sim::ServerOptions options;
    // Port 0 lets the system pick one; callers ask the started server which it got.
    options.port = 0;
    options.device.flash_ms = 0;
    options.device.erase_ms = 0;
    auto server = std::make_unique<sim::SimServer>(options, journal);
    if (!server->Start(error)) {
        return nullptr;
    }
    return server;
}
