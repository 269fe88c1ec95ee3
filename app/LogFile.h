#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The result log beside the program: the program's own path with the extension ".log".
std::string GetLogFileName();

// "[YYYY-MM-DD hh:mm:ss] text\r\n" for the local time given.
std::string FormatLogLine(const std::tm& local_time, std::string_view text);

// Appends one line stamped with the local time now. The file is held under an advisory lock
// while the line is written; when it cannot be opened (for instance another copy of the
// program holds it), up to kLogAttempts are made kLogRetryPauseMs apart, then the line is
// dropped without a word. Threads of this process write one line at a time.
void WriteLogLine(std::string_view text);
// The same, into the file named.
void WriteLogLineTo(const std::string& file_name, std::string_view text);

constexpr int32_t kLogAttempts = 5;
constexpr int32_t kLogRetryPauseMs = 50;

// Replaces the pause between two attempts (tests count them and free the file meanwhile);
// nullptr restores the real sleep. Returns the pause that was in force.
using LogPause = void (*)(int32_t pause_ms);
LogPause SetLogPause(LogPause pause);
