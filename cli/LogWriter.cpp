#include "cli/LogWriter.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "app/LogFile.h"
#include "app/WinFile.h"

namespace {

// The lock is per open file, so two threads of this process would refuse each other.
std::mutex g_log_lock;

}  // namespace

void AppendLogLine(const std::string& path, std::string_view text) {
    const std::time_t now = std::time(nullptr);
    std::tm local_time{};
    localtime_r(&now, &local_time);
    const std::string line = FormatLogLine(local_time, text);
    const std::string file_name = path.empty() ? GetLogFileName() : path;

    const std::lock_guard<std::mutex> guard(g_log_lock);
    for (int32_t attempt = 1; attempt <= kLogAttempts; ++attempt) {
        WinFile file;
        if (file.OpenWrite(file_name, false, WinFile::Sharing::kDenyWrite)) {
            file.Write(line.data(), static_cast<int32_t>(line.size()));
            return;
        }
        if (attempt < kLogAttempts) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLogRetryPauseMs));
        }
    }
}
