/*
 * Remembers which slots are logged and whether a failure was told.
 */
#include "app/BatchLog.h"

#include "frontend/LogFile.h"
#include "frontend/UpdateBatch.h"

std::optional<std::string> BatchLog::WriteJobLine(const FwJob& job) {
    if (FindImageInfo(job.slot) == nullptr || written[static_cast<size_t>(job.slot)]) {
        return std::nullopt;
    }
    // Set before the write, so a refused line is not tried again on a later call.
    written[static_cast<size_t>(job.slot)] = true;
    const LogWriteResult result = WriteLogLineTo(fileName, JobResultText(job));
    if (result.written || failureTold) {
        return std::nullopt;
    }
    failureTold = true;
    return LogNotWrittenText(fileName, result.reason);
}
