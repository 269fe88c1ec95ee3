#pragma once

#include <cstdint>

// The job's fixed time-outs and pauses; tests shorten them.
struct FwSettings {
    int32_t connect_timeout_ms = 5000;
    int32_t read_timeout_ms = 3000;
    int32_t send_timeout_ms = 3000;
    // Least time between two status polls during the upload, so polls do not slow it.
    int32_t upload_poll_interval_ms = 1000;
    // After the last chunk, before the status poll that precedes the finish item, and between
    // the polls of a record that still lacks bytes (for at most the read time-out).
    int32_t last_chunk_pause_ms = 100;
    // Between the status polls while the device flashes.
    int32_t flash_poll_pause_ms = 1000;
    // Between two attempts to read the status record.
    int32_t status_retry_pause_ms = 20;
    // Longest wait for the device to report flashing completed, from the finish item on;
    // 0 waits as long as it takes (the operator can cancel). Unattended runs bound it.
    int32_t flash_timeout_ms = 0;
};
