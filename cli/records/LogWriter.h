#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "frontend/LogFile.h"

class UpdateReporter;

// Appends "[YYYY-MM-DD hh:mm:ss] text\r\n" to the file (the program's own log when the
// path is empty), as the desktop tool writes its log: under an advisory lock, with the same
// attempts and pauses. Lines from the threads of one process are written one at a time.
LogWriteResult AppendLogLine(const std::string& path, std::string_view text);

// The update's log: one line per job. A line that cannot be written is never lost without a
// word: the reporter is told the file and the reason (once for each), and the line itself,
// so the record survives on standard error; the run goes on and ends with its own exit code.
class JobLog {
public:
    JobLog(std::string path, UpdateReporter& reporter);

    // Any thread.
    void Append(std::string_view text);
    // Some line was not written.
    bool Lost() const;

private:
    std::string path_;
    UpdateReporter& reporter_;
    mutable std::mutex lock_;     // guards told_ and lost_
    std::set<std::string> told_;  // "file: reason" already told
    bool lost_ = false;
};
