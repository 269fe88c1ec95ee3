#pragma once

#include <array>
#include <optional>
#include <string>

#include "update/FwImageInfo.h"
#include "update/FwJob.h"

// The result lines of one Start command: each job's line goes into the log exactly once, as
// soon as its job has ended, and the first line the log refuses is told to the operator once
// per batch.
class BatchLog {
public:
    explicit BatchLog(std::string file_name) : fileName(std::move(file_name)) {}

    // Writes the job's result line unless it is written already. The message for the operator
    // when this is the batch's first line that could not be written.
    std::optional<std::string> WriteJobLine(const FwJob& job);

private:
    std::string fileName;
    std::array<bool, kFwSlotCount> written{};  // by slot
    bool failureTold = false;
};
