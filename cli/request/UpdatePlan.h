#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/request/CliCommand.h"
#include "cli/request/DecidedUnit.h"
#include "cli/request/ImageFile.h"
#include "cli/request/ManifestVerify.h"
#include "cli/request/SerialLine.h"
#include "frontend/UpdateBatch.h"

// One device's batch: its records in slot order, as the desktop tool's Start fills them.
struct DeviceBatch {
    std::string label;                        // "host:port"
    FwJobs jobs{};                            // slot FwJob::kNoSlot where the slot takes no part
    std::vector<ExpectedVersion> expected{};  // --manifest: the versions --verify must read back
    DecidedUnit decided{};                    // who was read before the run; its jobs refuse another unit
};

struct UpdatePlan {
    std::vector<DeviceBatch> devices;
    std::vector<PlannedImage> images;  // in slot order, read once for every device
    std::optional<SerialLine> serial;  // the one device is reached over this line
    std::string refusal;               // the first problem found; empty: run
};

// The checking pass over every device and image before anything runs: each image is a
// readable, non-empty regular file (its exact name, no wildcards) within its slot's bound and
// its path fits the record; each device's host and port pass the desktop tool's batch check;
// a serial line exists and takes the rate. Then each image is read once, and refused when it
// changed since its check. Relative image paths count from the working directory.
UpdatePlan PlanUpdate(const CliCommand& command);

// One device's records for the ticked slots of fields (host and port set), the last slot
// marked; the batch check's refusal, or empty.
std::string PlanDeviceBatch(const BatchFields& fields, const std::string& label, DeviceBatch& device);
