/*
 * Holds a run's need for descriptors and threads against the process limits in two ways. A table
 * feeds made-up limits to LimitRefusal and compares the whole message. The exit tests set a real
 * RLIMIT_NOFILE in a child process, let CheckProcessLimits act on it and report back through the
 * exit code.
 */
#include "platform/ResourceLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::ProcessLimits;
using platform::ResourceNeed;

constexpr const char* kWho = "--parallel 1024";
constexpr const char* kRemedy = "or give a lower --parallel";

struct LimitCase {
    ProcessLimits limits;
    std::string refusal;  // empty: the run may start
};

TEST(ResourceLimitsTest, NamesTheFirstLimitTooLowAndWhatToRaise) {
    const ResourceNeed need{4200, 4100};
    const uint64_t kNone = ProcessLimits::kUnlimited;
    // Limits equal to the need pass. In the last row all three are too low, and only the
    // descriptors are named.
    const LimitCase cases[] = {
        {{kNone, kNone, kNone}, ""},
        {{4200, 4100, 4100}, ""},
        {{1024, kNone, kNone},
         "--parallel 1024 needs about 4200 open files, but the limit is 1024: raise it (ulimit -n 4200) or "
         "give a lower --parallel"},
        {{kNone, 4000, kNone},
         "--parallel 1024 needs about 4100 threads, but the limit is 4000: raise it (ulimit -u 4100) or give "
         "a lower --parallel"},
        {{kNone, kNone, 4000},
         "--parallel 1024 needs about 4100 threads, but the limit is 4000: raise it (sysctl "
         "kernel.threads-max=4100) or give a lower --parallel"},
        {{1024, 10, 10},
         "--parallel 1024 needs about 4200 open files, but the limit is 1024: raise it (ulimit -n "
         "4200) or give a lower --parallel"},
    };
    for (const LimitCase& limit_case : cases) {
        EXPECT_EQ(platform::LimitRefusal(need, limit_case.limits, kWho, kRemedy), limit_case.refusal);
    }
}

// In a child, so the test process keeps its own limits.
int CheckWithDescriptorLimits(rlim_t soft, rlim_t hard, uint64_t needed) {
    const rlimit limit{soft, hard};
    // A failed setrlimit, for instance for a hard limit above the present one, gives 3, which
    // neither test expects.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 3;
    }
    const std::string refusal = platform::CheckProcessLimits({needed, 1}, kWho, kRemedy);
    // Code 0 needs both no refusal and a limit raised to exactly the need: 200, neither the old 64
    // nor the hard 256.
    return refusal.empty() && platform::CurrentProcessLimits().descriptors == needed ? 0 : 1;
}

TEST(ResourceLimitsTest, RaisesTheSoftDescriptorLimitUpToTheHardOne) {
    EXPECT_EXIT(_exit(CheckWithDescriptorLimits(64, 256, 200)), testing::ExitedWithCode(0), "");
}

TEST(ResourceLimitsTest, RefusesWhenTheHardDescriptorLimitIsTooLow) {
    EXPECT_EXIT(_exit(CheckWithDescriptorLimits(64, 128, 200)), testing::ExitedWithCode(1), "");
}

}  // namespace
