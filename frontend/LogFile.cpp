#include "frontend/LogFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "frontend/FileHelpers.h"
#include "frontend/WinFile.h"

namespace {

constexpr int kTmBaseYear = 1900;
constexpr size_t kStampChars = 64;  // room for any int fields, not only four-digit years

void SleepPause(int32_t pause_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
}

std::atomic<LogPause> g_pause{&SleepPause};

// The file lock is per open file, so two threads of this process would refuse each other.
std::mutex g_write_lock;

}  // namespace

std::string GetLogFileName() {
    return OwnFileName(".log", platform::OwnFileKind::kLog);
}

std::string FormatLogLine(const std::tm& local_time, std::string_view text) {
    char stamp[kStampChars];
    std::snprintf(stamp, sizeof(stamp), "[%.4d-%.2d-%.2d %.2d:%.2d:%.2d] ", local_time.tm_year + kTmBaseYear,
                  local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min,
                  local_time.tm_sec);
    std::string line(stamp);
    line += text;
    line += "\r\n";
    return line;
}

LogWriteResult WriteLogLine(std::string_view text) {
    return WriteLogLineTo(GetLogFileName(), text);
}

LogWriteResult WriteLogLineTo(const std::string& file_name, std::string_view text) {
    const std::time_t now = std::time(nullptr);
    std::tm local_time{};
    localtime_r(&now, &local_time);
    const std::string line = FormatLogLine(local_time, text);

    const std::lock_guard<std::mutex> guard(g_write_lock);
    int error = 0;
    for (int32_t attempt = 1; attempt <= kLogAttempts; ++attempt) {
        WinFile file;
        if (file.OpenWrite(file_name, false, WinFile::Sharing::kDenyWrite)) {
            const int64_t start = file.GetPosition();
            const auto size = static_cast<int32_t>(line.size());
            const int32_t written = file.Write(line.data(), size);
            if (written == size) {
                return {};
            }
            const int write_error = file.GetLastError();
            // Half a line would run into the next one; the lock is still held.
            if (written > 0 && start >= 0) {
                file.Truncate(start);
            }
            // A full disk does not empty itself between attempts.
            return {false, std::strerror(write_error)};
        }
        error = file.GetLastError();
        if (attempt < kLogAttempts) {
            g_pause.load()(kLogRetryPauseMs);
        }
    }
    if (error == EWOULDBLOCK) {
        return {false, "the file is locked by another program"};
    }
    return {false, std::strerror(error)};
}

LogPause SetLogPause(LogPause pause) {
    return g_pause.exchange(pause != nullptr ? pause : &SleepPause);
}
