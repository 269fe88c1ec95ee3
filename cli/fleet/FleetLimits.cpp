/*
 * Estimates the descriptors and threads a fleet run takes and has the platform check them against
 * the process limits.
 */
#include "cli/fleet/FleetLimits.h"

#include <algorithm>

namespace {

constexpr uint64_t kThreadsPerDevice = 4;
constexpr uint64_t kDescriptorsPerDevice = 4;
// The program's own: standard streams, log, state file, report, signal watcher, Qt.
constexpr uint64_t kBaseThreads = 8;
constexpr uint64_t kBaseDescriptors = 32;

}  // namespace

platform::ResourceNeed FleetNeed(size_t running) {
    // Descriptors come first, then threads: 10 devices need 32 + 40 = 72 descriptors and 8 + 40 =
    // 48 threads.
    return {kBaseDescriptors + kDescriptorsPerDevice * running, kBaseThreads + kThreadsPerDevice * running};
}

std::string FleetLimitRefusal(int32_t parallel, size_t devices, const std::string& activity) {
    // Three devices with a parallel of 16 count as three.
    const size_t running = std::min(devices, static_cast<size_t>(parallel));
    return platform::CheckProcessLimits(FleetNeed(running),
                                        activity + " " + std::to_string(running) + " devices at once",
                                        "or give a lower --parallel");
}
