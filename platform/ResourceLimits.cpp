/*
 * Compares the descriptors and threads a run needs with the limits in force and words a refusal
 * for the first one too low. CheckProcessLimits tries to raise the soft descriptor limit before it
 * reads the limits, so the comparison sees the result of the raise. A limit that cannot be read
 * counts as unlimited and so causes no refusal.
 */
#include "platform/ResourceLimits.h"

#include <sys/resource.h>

#include <fstream>

namespace platform {

namespace {

constexpr const char* kThreadsMaxPath = "/proc/sys/kernel/threads-max";

uint64_t SoftLimit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return ProcessLimits::kUnlimited;
    }
    return limit.rlim_cur;
}

// raise is the start of a command that needed completes: "ulimit -n " with 5000 gives "(ulimit -n
// 5000)".
std::string Refusal(const std::string& who, uint64_t needed, const std::string& what, uint64_t limit,
                    const std::string& raise, const std::string& remedy) {
    return who + " needs about " + std::to_string(needed) + " " + what + ", but the limit is " +
           std::to_string(limit) + ": raise it (" + raise + std::to_string(needed) + ") " + remedy;
}

}  // namespace

ProcessLimits CurrentProcessLimits() {
    ProcessLimits limits;
    limits.descriptors = SoftLimit(RLIMIT_NOFILE);
    limits.userThreads = SoftLimit(RLIMIT_NPROC);
    std::ifstream threads_max(kThreadsMaxPath);
    uint64_t value = 0;
    // If the file is absent or holds no number, systemThreads stays kUnlimited.
    if (threads_max >> value) {
        limits.systemThreads = value;
    }
    return limits;
}

std::string LimitRefusal(const ResourceNeed& need, const ProcessLimits& limits, const std::string& who,
                         const std::string& remedy) {
    if (need.descriptors > limits.descriptors) {
        return Refusal(who, need.descriptors, "open files", limits.descriptors, "ulimit -n ", remedy);
    }
    if (need.threads > limits.userThreads) {
        return Refusal(who, need.threads, "threads", limits.userThreads, "ulimit -u ", remedy);
    }
    if (need.threads > limits.systemThreads) {
        return Refusal(who, need.threads, "threads", limits.systemThreads,
                       "sysctl kernel.threads-max=", remedy);
    }
    return {};
}

std::string CheckProcessLimits(const ResourceNeed& need, const std::string& who, const std::string& remedy) {
    rlimit limit{};
    // The soft limit is only ever raised, and the hard one stays as it is: with soft 1024 and hard
    // 4096, a need of 2000 sets 2000, while 5000 changes nothing and is refused below.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < need.descriptors &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= need.descriptors)) {
        limit.rlim_cur = need.descriptors;
        setrlimit(RLIMIT_NOFILE, &limit);  // on failure the check below names the limit
    }
    return LimitRefusal(need, CurrentProcessLimits(), who, remedy);
}

}  // namespace platform
