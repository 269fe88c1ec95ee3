/*
 * Checks that BatchLog writes one line for each ended job and tells the caller about a log it
 * cannot write to only once. WriteJobLine returns the message to show, or nothing when there is
 * nothing to tell.
 */
#include "app/BatchLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/app/TempFolder.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;

FwJob EndedJob(int32_t slot, int32_t succeeded) {
    FwJob job{};
    job.slot = slot;
    job.succeeded = succeeded;
    EXPECT_TRUE(job.SetHost("10.0.0.7"));
    return job;
}

TEST(BatchLogTest, EachJobIsLoggedOnceHoweverOftenItsEndIsSeen) {
    TempFolder folder;
    BatchLog log(folder.File("tool.log"));
    const FwJob arm = EndedJob(1, 1);
    const FwJob fpga = EndedJob(3, 0);
    EXPECT_EQ(log.WriteJobLine(arm), std::nullopt);
    // The repeated call returns the same as the first one, so only the line count below can show
    // that it wrote nothing.
    EXPECT_EQ(log.WriteJobLine(arm), std::nullopt);
    EXPECT_EQ(log.WriteJobLine(fpga), std::nullopt);
    EXPECT_EQ(log.WriteJobLine(fpga), std::nullopt);
    const std::string content = ReadAll(folder.File("tool.log"));
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2) << content;
    // The search starts at the closing bracket because the time before it varies.
    EXPECT_NE(content.find("] S/N: (IP:10.0.0.7) - ARM - update OK\r\n"), std::string::npos) << content;
    EXPECT_TRUE(content.ends_with("] S/N: (IP:10.0.0.7) - FPGA - update FAILED\r\n")) << content;
}

TEST(BatchLogTest, FirstLineTheLogRefusesIsToldAndLaterOnesAreNot) {
    // On Linux this device can be opened, but every write to it fails with "No space left on
    // device".
    BatchLog log("/dev/full");
    EXPECT_EQ(log.WriteJobLine(EndedJob(0, 1)),
              "log file not written (No space left on device): /dev/full\r\n");
    EXPECT_EQ(log.WriteJobLine(EndedJob(2, 0)), std::nullopt);
    // A new BatchLog tells again, so the memory of having told belongs to the object.
    EXPECT_EQ(BatchLog("/dev/full").WriteJobLine(EndedJob(2, 0)),
              "log file not written (No space left on device): /dev/full\r\n");
}

}  // namespace
