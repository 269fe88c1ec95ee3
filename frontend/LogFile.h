#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The result log beside the program: the program's own path with the extension ".log", or
// that name in the user's state folder when the program's folder cannot take it.
std::string GetLogFileName();

// "[YYYY-MM-DD hh:mm:ss] text\r\n" for the local time given.
std::string FormatLogLine(const std::tm& local_time, std::string_view text);

// Whether a log line reached its file; reason says why not ("No space left on device").
struct LogWriteResult {
    bool written = true;
    std::string reason;
};

// Appends one line stamped with the local time now. The file is held under an advisory lock
// while the line is written; when it cannot be opened (for instance another copy of the
// program holds it), up to kLogAttempts are made kLogRetryPauseMs apart. A line that cannot
// be written whole is reported, never dropped without a word, and the part that did reach
// the file is cut off again. Threads of this process write one line at a time.
LogWriteResult WriteLogLine(std::string_view text);
// The same, into the file named.
LogWriteResult WriteLogLineTo(const std::string& file_name, std::string_view text);

constexpr int32_t kLogAttempts = 5;
constexpr int32_t kLogRetryPauseMs = 50;

// Replaces the pause between two attempts (tests count them and free the file meanwhile);
// nullptr restores the real sleep. Returns the pause that was in force.
using LogPause = void (*)(int32_t pause_ms);
LogPause SetLogPause(LogPause pause);
