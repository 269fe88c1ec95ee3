/*
 * Checks how UpdateExitCode() reduces device outcomes, a received signal and a lost log line to
 * one exit status. A table gives the inputs and the expected status, and the function is called
 * directly, without starting a process.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <vector>

#include "cli/commands/UpdateCommand.h"

namespace {

// One row of the table; what is printed when the row fails.
struct Ending {
    const char* what;
    DeviceOutcome second_device;
    int signal_number;
    bool log_lost;
    int exit_code;
};

TEST(UpdateExitCodeTest, ASignalOutranksAFailedDeviceWhichOutranksALostLogLine) {
    // A signal gives 128 plus its number: SIGHUP is 1, so 129; SIGINT is 2, so 130; SIGTERM is 15,
    // so 143. The rows with two causes at once fix the ranking.
    const Ending endings[] = {
        {"all well", DeviceOutcome::kOk, 0, false, 0},
        {"a device failed", DeviceOutcome::kFailed, 0, false, 1},
        {"a device not run", DeviceOutcome::kNotRun, 0, false, 1},
        {"a device cancelled", DeviceOutcome::kCancelled, 0, false, 1},
        {"a device left while flashing", DeviceOutcome::kUnknown, 0, false, 1},
        {"a device skipped as already updated", DeviceOutcome::kSkipped, 0, false, 0},
        {"skipped, and a state line lost", DeviceOutcome::kSkipped, 0, true, 3},
        {"a log line lost", DeviceOutcome::kOk, 0, true, 3},
        {"failed and lost: the device counts", DeviceOutcome::kFailed, 0, true, 1},
        {"SIGHUP", DeviceOutcome::kFailed, SIGHUP, true, 129},
        {"Ctrl-C", DeviceOutcome::kOk, SIGINT, false, 130},
        {"SIGTERM", DeviceOutcome::kFailed, SIGTERM, false, 143},
    };
    for (const Ending& e : endings) {
        // The first device is OK in every row, so a failure must count even when it is not the
        // first result.
        const std::vector<DeviceResult> results = {{"h:1", "1", DeviceOutcome::kOk, "ARM", ""},
                                                   {"h:2", "2", e.second_device, "ARM", ""}};
        EXPECT_EQ(UpdateExitCode(results, e.signal_number, e.log_lost), e.exit_code) << e.what;
    }
}

}  // namespace
