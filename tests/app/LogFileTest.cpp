/*
 * Checks the exact bytes of a log line, where the log is kept and what happens while another
 * holder has the file locked. For the busy cases the fixture takes the lock itself and replaces
 * the pause between attempts with CountingPause, which can release the lock at a chosen attempt,
 * so no test has to wait for real time.
 */
#include "app/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/app/TempFolder.h"

namespace {

using testing_support::ProgramIn;
using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;

std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

TEST(LogFileTest, LineFormatByteForByte) {
    EXPECT_EQ(
        FormatLogLine(LocalTime(2024, 3, 5, 7, 8, 9), "S/N:005.000001 (IP:127.0.0.1) - ARM - update OK"),
        "[2024-03-05 07:08:09] S/N:005.000001 (IP:127.0.0.1) - ARM - update OK\r\n");
    // The year is padded to four digits, and an empty text still leaves the blank after the
    // bracket.
    EXPECT_EQ(FormatLogLine(LocalTime(999, 12, 31, 23, 59, 59), ""), "[0999-12-31 23:59:59] \r\n");
    EXPECT_EQ(FormatLogLine(LocalTime(2025, 10, 11, 12, 0, 0), "S/N: (IP:h) - BIOS - update FAILED"),
              "[2025-10-11 12:00:00] S/N: (IP:h) - BIOS - update FAILED\r\n");
}

TEST(LogFileTest, LinesAreAppendedBesideTheProgramWithTheTimeOfWriting) {
    TempFolder folder;
    const ProgramIn program(folder.Path(), "Updater.bin");
    EXPECT_EQ(GetLogFileName(), folder.File("Updater.log"));
    WriteAll(GetLogFileName(), "old\r\n");

    const std::time_t before = std::time(nullptr);
    WriteLogLine("first");
    WriteLogLine("second");
    const std::time_t after = std::time(nullptr);

    const std::string content = ReadAll(GetLogFileName());
    bool matched = false;
    // The clock may move on between the calls, so each possible pair of seconds is tried, the
    // second never before the first. With a start of 100 and an end of 101 these are 100/100,
    // 100/101 and 101/101.
    for (std::time_t first = before; first <= after && !matched; ++first) {
        for (std::time_t second = first; second <= after && !matched; ++second) {
            std::tm first_tm{};
            std::tm second_tm{};
            localtime_r(&first, &first_tm);
            localtime_r(&second, &second_tm);
            matched =
                content == "old\r\n" + FormatLogLine(first_tm, "first") + FormatLogLine(second_tm, "second");
        }
    }
    EXPECT_TRUE(matched) << content;
}

int g_pauses = 0;
int g_release_at = 0;
int g_lock_fd = -1;

void CountingPause(int32_t pause_ms) {
    EXPECT_EQ(pause_ms, kLogRetryPauseMs);
    // The count is raised before it is compared, so the first pause is 1 and a g_release_at of 0
    // never releases the lock.
    if (++g_pauses == g_release_at) {
        ::close(g_lock_fd);
        g_lock_fd = -1;
    }
}

class LogFileBusyTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pauses = 0;
        SetLogPause(&CountingPause);
        // Creates the file, since the open below has no O_CREAT and would fail without it.
        WriteAll(GetLogFileName(), "");
        g_lock_fd = ::open(GetLogFileName().c_str(), O_RDWR | O_CLOEXEC);
        // An flock belongs to the open file description, so it also blocks a second open of the
        // same file within this process.
        ASSERT_EQ(::flock(g_lock_fd, LOCK_EX | LOCK_NB), 0);
    }
    void TearDown() override {
        SetLogPause(nullptr);
        // Still open when the hook did not release it, as in the test where all attempts fail.
        if (g_lock_fd >= 0) {
            ::close(g_lock_fd);
        }
    }

    // Declared before program_, whose initializer uses its path.
    TempFolder folder_;
    ProgramIn program_{folder_.Path()};
};

TEST_F(LogFileBusyTest, BusyFileIsTriedAgainAfterAPause) {
    // Attempts one and two meet the lock, the second pause releases it, and the third attempt
    // writes the line.
    g_release_at = 2;
    WriteLogLine("third attempt");
    EXPECT_EQ(g_pauses, 2);
    const std::string content = ReadAll(GetLogFileName());
    EXPECT_TRUE(content.ends_with("] third attempt\r\n")) << content;
}

TEST_F(LogFileBusyTest, LineIsDroppedSilentlyAfterTheLastAttempt) {
    g_release_at = 0;
    WriteLogLine("lost");
    // Pauses lie only between attempts, so there is one fewer than there are attempts and none
    // after the last.
    EXPECT_EQ(g_pauses, kLogAttempts - 1);
    EXPECT_EQ(ReadAll(GetLogFileName()), "");
}

}  // namespace
