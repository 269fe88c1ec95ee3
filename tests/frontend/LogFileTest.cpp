/*
 * Checks the log writer: the exact bytes of a line, the file it goes to, the retries while the
 * file is locked, and the reason returned when a line cannot be written. The busy tests hold a
 * lock themselves and release it from inside the pause hook, so the number of attempts is fixed
 * and nothing really waits. Tests that need another user or a file size limit do the write in a
 * forked child and get the result back through a pipe.
 */
#include "frontend/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/app/TempFolder.h"

namespace {

using testing_support::ProgramIn;
using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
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
    // Earlier content shows that lines are appended and the file is not started afresh.
    WriteAll(GetLogFileName(), "old\r\n");

    const std::time_t before = std::time(nullptr);
    WriteLogLine("first");
    WriteLogLine("second");
    const std::time_t after = std::time(nullptr);

    const std::string content = ReadAll(GetLogFileName());
    bool matched = false;
    // The clock may tick before, between or after the two writes, so each pair of seconds from
    // before to after is tried, with the second line never earlier than the first. If no tick fell
    // in between, there is just one pair.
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

// The pause hook is a plain function without an object, so what it shares with the tests has to be
// global.
int g_pauses = 0;
// The pause during which the lock is released. 0 means never, since the count is already 1 at the
// first comparison.
int g_release_at = 0;
int g_lock_fd = -1;

void CountingPause(int32_t pause_ms) {
    EXPECT_EQ(pause_ms, kLogRetryPauseMs);
    // Counts first, then compares: with 2, the second pause closes the descriptor. That frees the
    // lock, so the third attempt finds the file free.
    if (++g_pauses == g_release_at) {
        ::close(g_lock_fd);
        // Tells TearDown that the descriptor is closed; closing the same number again could hit
        // another file.
        g_lock_fd = -1;
    }
}

class LogFileBusyTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pauses = 0;
        SetLogPause(&CountingPause);
        // The file must exist first, as the open below does not create it.
        WriteAll(GetLogFileName(), "");
        g_lock_fd = ::open(GetLogFileName().c_str(), O_RDWR | O_CLOEXEC);
        // A flock belongs to one opening of the file, so it also blocks a writer in this same
        // process that opens the file itself.
        ASSERT_EQ(::flock(g_lock_fd, LOCK_EX | LOCK_NB), 0);
    }
    void TearDown() override {
        // The hook outlives the fixture, so it is taken out before other tests run.
        SetLogPause(nullptr);
        if (g_lock_fd >= 0) {
            ::close(g_lock_fd);
        }
    }

    // Must stay ahead of program_, which is initialised from its path; members are set up in the
    // order they are declared.
    TempFolder folder_;
    ProgramIn program_{folder_.Path()};
};

TEST_F(LogFileBusyTest, BusyFileIsTriedAgainAfterAPause) {
    g_release_at = 2;
    WriteLogLine("third attempt");
    EXPECT_EQ(g_pauses, 2);
    const std::string content = ReadAll(GetLogFileName());
    EXPECT_TRUE(content.ends_with("] third attempt\r\n")) << content;
}

TEST_F(LogFileBusyTest, BusyFileIsReportedAfterTheLastAttempt) {
    g_release_at = 0;
    const LogWriteResult result = WriteLogLine("lost");
    // Pauses lie between attempts, so there is one fewer of them.
    EXPECT_EQ(g_pauses, kLogAttempts - 1);
    // The lock is still held here, but a flock is advisory and does not stop a plain read.
    EXPECT_EQ(ReadAll(GetLogFileName()), "");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, "the file is locked by another program");
}

void NoPause(int32_t /*pause_ms*/) {}

// Files that never become writable: the attempts run without their pauses.
class LogFileUnwritableTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogPause(&NoPause); }
    void TearDown() override { SetLogPause(nullptr); }
};

TEST_F(LogFileUnwritableTest, LineThatCannotBeWrittenIsReportedWithTheSystemsReason) {
    TempFolder folder;
    // A folder in the place of the log file makes opening it for writing fail.
    std::filesystem::create_directory(folder.Path() / "folder.log");
    // /dev/full can be opened but refuses the data written to it, so this row covers a failure
    // after a successful open, unlike the first two.
    const struct {
        const char* what;
        std::string file_name;
        const char* reason;
    } cases[] = {
        {"missing folder", folder.File("missing/tool.log"), "No such file or directory"},
        {"a directory", folder.File("folder.log"), "Is a directory"},
        {"full disk", "/dev/full", "No space left on device"},
    };
    for (const auto& entry : cases) {
        const LogWriteResult result = WriteLogLineTo(entry.file_name, "S/N:1 (IP:h) - ARM - update OK");
        EXPECT_FALSE(result.written) << entry.what;
        EXPECT_EQ(result.reason, entry.reason) << entry.what;
    }
    EXPECT_TRUE(WriteLogLineTo(folder.File("tool.log"), "fine").written);
}

// Runs the write in a child process, so whatever prepare changes about the process (its
// user, its file size limit) ends with the child. The child's result.
LogWriteResult WriteInChild(const std::function<bool()>& prepare, const std::string& file_name) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return {false, "no pipe"};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        // Starts with neither 0 nor 1, so the parent can tell a failed preparation from a failed
        // write.
        std::string report = "prepare failed";
        if (prepare()) {
            const LogWriteResult result = WriteLogLineTo(file_name, "S/N:1 (IP:h) - DSP - update FAILED");
            // One digit for success, then the reason: a refused write travels as "0Permission
            // denied".
            report = (result.written ? "1" : "0") + result.reason;
        }
        // The child then leaves through _exit, which skips the exit handlers and the stream
        // buffers it inherited from the test program.
        const ssize_t sent = ::write(pipe_fds[1], report.data(), report.size());
        ::_exit(sent == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[256];
    // read returns 0 once no write end is open, which is why the parent closes its own before this
    // loop. Reading comes before waitpid so that the child cannot hang on a full pipe.
    for (ssize_t got = 0; (got = ::read(pipe_fds[0], buffer, sizeof(buffer))) > 0;) {
        report.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (report.empty() || (report[0] != '0' && report[0] != '1')) {
        return {false, "child: " + report};
    }
    return {report[0] == '1', report.substr(1)};
}

constexpr uid_t kNobody = 65534;

// Root may write any file; an ordinary user may not write a read-only one.
bool BecomeOrdinaryUser() {
    // The group goes first, because without root's user id it could no longer be changed. All
    // three ids are set, so the child cannot switch back.
    return ::geteuid() != 0 ||
           (::setresgid(kNobody, kNobody, kNobody) == 0 && ::setresuid(kNobody, kNobody, kNobody) == 0);
}

TEST_F(LogFileUnwritableTest, ReadOnlyFileIsReportedAndLeftAsItWas) {
    TempFolder folder;
    const std::string name = folder.File("tool.log");
    WriteAll(name, "old\r\n");
    // The child's new user must be able to enter the folder; otherwise "Permission denied" would
    // come from the folder and not from the read-only file.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    const LogWriteResult result = WriteInChild(&BecomeOrdinaryUser, name);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, "Permission denied");
    EXPECT_EQ(ReadAll(name), "old\r\n");
}

// A disk that fills up in the middle of a line: the part written is taken back, so the next
// line does not continue it.
TEST_F(LogFileUnwritableTest, LineCutShortIsTakenBackAndReported) {
    TempFolder folder;
    const std::string name = folder.File("tool.log");
    WriteAll(name, "old\r\n");
    // The 5 bytes of "old\r\n" are already there, so 10 bytes of the new line still fit.
    constexpr rlim_t kRoomForPartOfALine = 5 + 10;
    const auto fill_up_mid_line = [] {
        const struct rlimit limit { kRoomForPartOfALine, kRoomForPartOfALine };
        // Going over the limit raises SIGXFSZ, which ends a process by default. With the signal
        // ignored, the write fails with an error the log writer can report.
        return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    const LogWriteResult result = WriteInChild(fill_up_mid_line, name);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, "File too large");
    // The 10 bytes that still fitted must be gone again, which leaves the original 5.
    EXPECT_EQ(ReadAll(name), "old\r\n");
}

}  // namespace
