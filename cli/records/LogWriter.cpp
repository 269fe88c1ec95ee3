/*
 * Writes log lines through WriteLogLineTo; for JobLog, each failure becomes notices to the
 * reporter and a flag that Lost reads back.
 */
#include "cli/records/LogWriter.h"

#include "cli/output/UpdateReporter.h"

LogWriteResult AppendLogLine(const std::string& path, std::string_view text) {
    return WriteLogLineTo(path.empty() ? GetLogFileName() : path, text);
}

JobLog::JobLog(std::string path, UpdateReporter& reporter)
    : path_(path.empty() ? GetLogFileName() : std::move(path)), reporter_(reporter) {}

void JobLog::Append(std::string_view text) {
    const LogWriteResult result = AppendLogLine(path_, text);
    if (result.written) {
        return;
    }
    const std::string problem = path_ + ": " + result.reason;
    bool first = false;
    {
        // Guards only the set and the flag. The reporter is called after the release, so slow
        // output keeps no other thread waiting on this lock.
        const std::lock_guard<std::mutex> guard(lock_);
        lost_ = true;
        first = told_.insert(problem).second;
    }
    if (first) {
        reporter_.Notice("cannot write the log file " + problem);
    }
    reporter_.Notice("not logged: " + std::string(text));
}

bool JobLog::Lost() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return lost_;
}
