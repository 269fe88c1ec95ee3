#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Journal.h"
#include "sim/SimServer.h"
#include "update/FwSettings.h"

namespace testsupport {

// Device timings short enough for tests; the job's own pauses are shortened to match.
inline sim::DeviceOptions FastDevice() {
    sim::DeviceOptions device;
    device.flash_ms = 100;
    device.erase_ms = 50;
    device.reboot_ms = 200;
    return device;
}

inline FwSettings FastJobSettings() {
    FwSettings settings;
    settings.connect_timeout_ms = 2000;
    settings.read_timeout_ms = 2000;
    settings.send_timeout_ms = 2000;
    settings.upload_poll_interval_ms = 50;
    settings.last_chunk_pause_ms = 5;
    settings.flash_poll_pause_ms = 10;
    settings.status_retry_pause_ms = 5;
    return settings;
}

// Whether the rig's device also answers on a pseudo-terminal.
enum class RigLine { kTcpOnly, kTcpAndSerial };

// One simulated device on 127.0.0.1 at a free port, served in-process with a fast tick.
class SimRig {
public:
    explicit SimRig(const sim::DeviceOptions& device = FastDevice(), RigLine line = RigLine::kTcpOnly,
                    sim::JournalMemory memory = sim::JournalMemory::kKeep)
        : journal_(memory) {
        sim::ServerOptions options;
        options.port = 0;
        options.device = device;
        options.serial_pty = line == RigLine::kTcpAndSerial;
        options.tick_ms = 5;
        server_ = std::make_unique<sim::SimServer>(options, journal_);
        std::string error;
        started_ = server_->Start(error);
        EXPECT_TRUE(started_) << error;
    }

    bool Started() const { return started_; }
    uint16_t Port() const { return server_->Port(0); }
    sim::SimServer& Server() { return *server_; }
    sim::SimDevice& Device() { return server_->Device(0); }
    sim::Journal& Journal() { return journal_; }
    const sim::Journal& Journal() const { return journal_; }

    // Requests for one data item, in the order they arrived.
    size_t RequestsFor(uint32_t data_id) const {
        const std::vector<sim::JournalEntry> requests = journal_.Events("request");
        return static_cast<size_t>(
            std::count_if(requests.begin(), requests.end(), [data_id](const auto& entry) {
                return entry.Number("data_id") == static_cast<int64_t>(data_id);
            }));
    }

private:
    sim::Journal journal_;
    std::unique_ptr<sim::SimServer> server_;
    bool started_ = false;
};

}  // namespace testsupport
