/*
 * Splits a fleet plan into devices already updated and devices left to run, and later joins both
 * into one list in the plan's first order. DropUpdated comes first; WithRunResults then fills the
 * open places by position, not by label.
 */
#include "cli/ResumePlan.h"

#include "update/FwImageInfo.h"

namespace {

constexpr const char* kSkippedReason = "already updated with these images (state file)";

}  // namespace

std::vector<DeviceResult> DropUpdated(UpdatePlan& plan, const std::vector<StateRecord>& records) {
    std::vector<DeviceResult> all;
    std::vector<DeviceBatch> remaining;
    for (DeviceBatch& device : plan.devices) {
        DeviceResult result;
        result.label = device.label;
        if (AlreadyUpdated(records, device.label, plan.images)) {
            result.outcome = DeviceOutcome::kSkipped;
            result.reason = kSkippedReason;
            for (const PlannedImage& image : plan.images) {
                result.images += (result.images.empty() ? "" : ",") + std::string(GetSlotName(image.slot));
            }
            // A later record replaces an earlier one, so the last known serial number is shown,
            // whatever the record's slot or outcome.
            for (const StateRecord& record : records) {
                if (record.device == device.label && !record.serialNo.empty()) {
                    result.serialNo = record.serialNo;
                }
            }
        } else {
            remaining.push_back(std::move(device));
        }
        all.push_back(result);
    }
    plan.devices = std::move(remaining);
    return all;
}

std::vector<DeviceResult> WithRunResults(std::vector<DeviceResult> all,
                                         const std::vector<DeviceResult>& ran) {
    auto next = ran.begin();
    // With skipped, not run, not run in all and two results in ran, those two fill the second and
    // third places. Places left once ran is used up stay not run.
    for (DeviceResult& result : all) {
        if (result.outcome == DeviceOutcome::kNotRun && next != ran.end()) {
            result = *next++;
        }
    }
    return all;
}
