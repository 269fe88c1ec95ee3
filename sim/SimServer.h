#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/FleetMix.h"
#include "sim/Journal.h"
#include "sim/PosixLink.h"
#include "sim/RandomFreedoms.h"
#include "sim/RecordedDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimOptions.h"
#include "uecp/core/UecpPort.h"

namespace sim {

struct ServerOptions {
    std::string host = "127.0.0.1";         // the only address listened on
    uint16_t port = Uecp::kDefaultTcpPort;  // device i listens on port + i; 0 picks free ports
    int32_t devices = 1;
    bool serial_pty = false;  // device 0 also answers on a new pseudo-terminal
    DeviceOptions device;     // device i > 0 counts its serial number up by i
    FleetMix mix;             // device types and starting versions per device, over `device`
    Clock device_clock = SteadyClockMs;
    int32_t tick_ms = 20;  // how often flashing and reboots move on
    // Device i plays the trace's device i (qdm05-sim --replay); devices beyond them are the model.
    std::vector<RecordedDevice> replay;
    // With a seed, device i is device i of the random fleet that seed names (qdm05-sim
    // --freedoms random): its freedoms are drawn over `device` and the mix.
    std::optional<uint32_t> random_seed;
    FreedomBounds random_bounds;
};

// Serial number of device index in a fleet: the trailing number of base counted up by index
// (keeping its width), or "-index" appended when base ends in no digit.
std::string FleetSerialNo(const std::string& base, int32_t index);

// A fleet of simulated devices on consecutive TCP ports (and optionally one serial line),
// served by one thread with poll. Usable in-process by tests:
//   Journal journal;
//   SimServer server(options, journal);
//   std::string error;
//   server.Start(error);  // then connect to server.Port(0)
class SimServer {
public:
    SimServer(ServerOptions options, Journal& journal);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds every port, creates the pseudo-terminal and starts serving; false with a reason
    // when something could not be set up (nothing is served then).
    bool Start(std::string& error);
    // Closes every link and stops the thread; also done by the destructor.
    void Stop();

    int32_t DeviceCount() const { return static_cast<int32_t>(devices_.size()); }
    SimDevice& Device(int32_t index) { return *devices_.at(static_cast<size_t>(index)); }
    uint16_t Port(int32_t index) const { return ports_.at(static_cast<size_t>(index)); }
    // "host:port" of device index.
    std::string ListenAddress(int32_t index) const;
    // Path of the pseudo-terminal's device side; empty without serial line.
    const std::string& SerialPath() const { return serial_path_; }

private:
    class Loop;

    bool BindFleet(std::vector<UniqueFd>& listeners, std::string& error);

    ServerOptions options_;
    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::vector<uint16_t> ports_;
    std::string host_text_;
    uint32_t host_address_ = 0;  // network byte order
    std::string serial_path_;
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace sim
