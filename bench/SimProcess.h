#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// qdm05-sim as a separate process on a free port of 127.0.0.1, so that what a benchmark
// measures of its own process is the tool's share alone. Ended when the object goes.
class SimProcess {
public:
    // Extra options such as "--flash-ms", "10000".
    explicit SimProcess(const std::vector<std::string>& options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // 0 when the simulator did not start.
    uint16_t Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    uint16_t port_ = 0;
};
