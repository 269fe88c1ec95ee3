#include "update/FwSettings.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "update/FwThread.h"

namespace {

// What a job waits and pauses for unless a front end or a test shortens it; every other
// test runs with shorter values, so only this one holds the protocol's own timings.
TEST(FwSettingsDefaults, AJobRunsWithTheProtocolsTimings) {
    const FwThread job;
    const FwSettings& settings = job.GetSettings();
    struct Timing {
        const char* what;
        int32_t ms;
        int32_t expected_ms;
    };
    const Timing timings[] = {
        {"connect time-out", settings.connect_timeout_ms, 5000},
        {"read time-out", settings.read_timeout_ms, 3000},
        {"send time-out", settings.send_timeout_ms, 3000},
        {"least time between two status polls during the upload", settings.upload_poll_interval_ms, 1000},
        {"pause after the last chunk", settings.last_chunk_pause_ms, 100},
        {"pause between the status polls while the device flashes", settings.flash_poll_pause_ms, 1000},
        {"pause between two attempts to read the status record", settings.status_retry_pause_ms, 20},
        // The desktop tool waits for the flash as long as it takes: the operator can cancel.
        {"longest wait for flashing (0: no bound)", settings.flash_timeout_ms, 0},
    };
    for (const Timing& timing : timings) {
        EXPECT_EQ(timing.ms, timing.expected_ms) << timing.what;
    }
}

}  // namespace
