#include "cli/LogWriter.h"

#include <mutex>

#include "app/LogFile.h"

namespace {

// The lock is per open file, so two threads of this process would refuse each other.
std::mutex g_log_lock;

}  // namespace

void AppendLogLine(const std::string& path, std::string_view text) {
    const std::lock_guard<std::mutex> guard(g_log_lock);
    WriteLogLineTo(path.empty() ? GetLogFileName() : path, text);
}
