#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What a run of many devices at once takes from the process: open descriptors and threads.
struct ResourceNeed {
    uint64_t descriptors = 0;
    uint64_t threads = 0;
};

// The limits that would stop such a run halfway; kUnlimited where none is set.
struct ProcessLimits {
    static constexpr uint64_t kUnlimited = UINT64_MAX;

    uint64_t descriptors = kUnlimited;    // RLIMIT_NOFILE (soft)
    uint64_t userThreads = kUnlimited;    // RLIMIT_NPROC (soft): the user's processes and threads
    uint64_t systemThreads = kUnlimited;  // /proc/sys/kernel/threads-max
};

ProcessLimits CurrentProcessLimits();

// Empty when the limits hold the need; else the first limit too low and what to raise, ending
// with remedy ("or give a lower --parallel").
std::string LimitRefusal(const ResourceNeed& need, const ProcessLimits& limits, const std::string& who,
                         const std::string& remedy);

// Raises the soft descriptor limit to the need where the hard limit allows it (a raise any
// process may make), then checks the need against the current limits as LimitRefusal does.
std::string CheckProcessLimits(const ResourceNeed& need, const std::string& who, const std::string& remedy);

}  // namespace platform
