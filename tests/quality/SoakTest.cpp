// Many updates in a row against one simulated device, some of them meeting faults: the
// process must end with as many descriptors and threads as it had after the first few
// jobs, and (without AddressSanitizer, whose quarantine holds freed memory) no real growth
// of resident memory. CI runs a reduced count; scripts/soak sets the full one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/MakerMessage.h"
#include "tests/quality/QualityJob.h"
#include "tests/support/SimRig.h"
#include "update/FwDeviceItems.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kWarmUpJobs = 8;
constexpr int32_t kDefaultUpdates = 40;
constexpr int32_t kDefaultFaulted = 12;
constexpr int64_t kRssGrowthLimitKib = 8 * 1024;
constexpr std::chrono::milliseconds kJobBound{30000};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

int32_t CountFromEnvironment(const char* name, int32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return fallback;
    }
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? static_cast<int32_t>(value) : fallback;
}

// Faults that end a job early, in turn.
sim::FaultOptions FaultNumber(int32_t index) {
    sim::FaultOptions faults;
    switch (index % 4) {
        case 0:
            faults.nacks.push_back({DATA_ID_FW_IMAGE, sim::AckCode::kParameterOutOfRange, 1});
            break;
        case 1:
            faults.device_error = sim::DeviceErrorFault{77, 50};
            break;
        case 2:
            faults.ack_delay_ms = 1500;  // past the read time-out
            break;
        default:
            faults.drop_every = 6;
            break;
    }
    return faults;
}

TEST(Soak, ConsecutiveUpdatesLeaveNoDescriptorsThreadsOrMemoryBehind) {
    const int32_t updates = CountFromEnvironment("ZEL_SOAK_UPDATES", kDefaultUpdates);
    const int32_t faulted = CountFromEnvironment("ZEL_SOAK_FAULTED", kDefaultFaulted);

    quality::ScratchDir dir;
    testsupport::SimRig rig(quality::QuickDevice(), testsupport::RigLine::kTcpOnly,
                            sim::JournalMemory::kFileOnly);
    ASSERT_TRUE(rig.Started());

    quality::JobRun run;
    run.settings = quality::ShortTimeouts();
    run.image.resize(2048);
    for (size_t i = 0; i < run.image.size(); ++i) {
        run.image[i] = static_cast<uint8_t>(i * 31);
    }

    int32_t succeeded = 0;
    int32_t failed = 0;
    const auto run_jobs = [&](int32_t count, bool with_faults) {
        for (int32_t i = 0; i < count; ++i) {
            rig.Device().SetFaults(with_faults ? FaultNumber(i) : sim::FaultOptions{});
            run.slot = i % kFwSlotCount;
            const quality::JobOutcome outcome =
                quality::RunJob(rig.Server(), rig.Journal(), run, kJobBound, dir);
            ASSERT_TRUE(outcome.ended) << "job " << i << " hung";
            (outcome.succeeded ? succeeded : failed) += 1;
            if (!with_faults) {
                ASSERT_TRUE(outcome.succeeded)
                    << "job " << i << ": " << (outcome.messages.empty() ? "" : outcome.messages.back());
            }
        }
    };

    run_jobs(kWarmUpJobs, false);
    const quality::ProcessUsage before = quality::SettledProcessUsage();
    run_jobs(updates, false);
    run_jobs(faulted, true);
    rig.Device().SetFaults({});
    run_jobs(kWarmUpJobs, false);  // the faulted connections are gone too
    const quality::ProcessUsage after = quality::SettledProcessUsage();

    std::printf(
        "soak: %d updates, %d with faults (%d ok, %d failed); fds %d -> %d, threads %d -> %d, "
        "rss %lld -> %lld KiB\n",
        updates, faulted, succeeded, failed, before.fds, after.fds, before.threads, after.threads,
        static_cast<long long>(before.rss_kib), static_cast<long long>(after.rss_kib));
    EXPECT_EQ(failed, faulted);
    EXPECT_EQ(after.fds, before.fds);
    EXPECT_EQ(after.threads, before.threads);
    if (kMemoryMeasurable) {
        EXPECT_LT(after.rss_kib - before.rss_kib, kRssGrowthLimitKib);
    }
}

}  // namespace
