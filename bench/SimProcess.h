#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

// qdm05-sim as a separate process on a free port of 127.0.0.1, so that what a benchmark
// measures of its own process is the tool's share alone. Ended when the object goes.
class SimProcess {
public:
    // Extra options such as "--flash-ms", "10000".
    explicit SimProcess(const std::vector<std::string>& options);

    // 0 when the simulator did not start.
    uint16_t Port() const { return port_; }

private:
    testsupport::ChildProcess process_;
    uint16_t port_ = 0;
};
