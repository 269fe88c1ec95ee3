/*
 * Chooses the log file and leaves the writing to WriteLogLineTo.
 */
#include "cli/LogWriter.h"

#include "app/LogFile.h"

void AppendLogLine(const std::string& path, std::string_view text) {
    WriteLogLineTo(path.empty() ? GetLogFileName() : path, text);
}
