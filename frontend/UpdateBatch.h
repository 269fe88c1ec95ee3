#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "update/FwImageInfo.h"
#include "update/FwJob.h"

// What the main window holds when Start is pressed, as typed and shown.
struct BatchFields {
    std::array<bool, kFwSlotCount> ticked{};
    std::array<std::string, kFwSlotCount> files;
    std::string host;
    std::string port;
};

// The records of one Start command, indexed by slot.
using FwJobs = std::array<FwJob, kFwSlotCount>;

struct BatchPlan {
    FwJobs jobs{};          // slot FwJob::kNoSlot where the slot takes no part
    int32_t count = 0;      // accepted slots
    int32_t lastSlot = -1;  // highest accepted slot
    std::string refusal;    // text of the message box that ends the command; empty: run
};

// Checking pass over every ticked slot: the file exists and is not empty, the texts fit the
// record, the port is a number from 0 to 65535. The first problem refuses the whole batch.
// "./" file names count from the program's folder and go into the record as full paths.
BatchPlan CheckBatch(const BatchFields& fields);

// The log line (and, for a failure, the message) of a finished job.
std::string JobResultText(const FwJob& job);
// The message after a failed job: its result line as above, then the slot, the device and
// why it failed.
std::string JobFailureText(const FwJob& job, const std::string& reason);
std::string BatchSummaryText(int32_t count);
// The message when a result line could not be written to the log.
std::string LogNotWrittenText(const std::string& file_name, const std::string& reason);
