/*
 * Splits a resumed run in two: devices the state file shows as done leave the plan with a skipped
 * result, and the results of the others are merged back into the full list once they have run.
 * Plan devices and identities are paired by position, so SerialNumbers has to see the plan while
 * the two still line up; DropUpdated may shorten the plan but leaves identities alone. The merge
 * relies on both lists keeping the plan's order.
 */
#include "cli/records/ResumePlan.h"

#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr const char* kSkippedReason = "already updated with these images (state file)";

}  // namespace

std::vector<DeviceResult> DropUpdated(UpdatePlan& plan, const std::vector<StateRecord>& records,
                                      const std::vector<DeviceReading>& identities, bool verify) {
    std::vector<DeviceResult> all;
    std::vector<DeviceBatch> remaining;
    for (size_t i = 0; i < plan.devices.size(); ++i) {
        DeviceBatch& device = plan.devices[i];
        DeviceResult result;
        result.label = device.label;
        const bool read = i < identities.size() && identities[i].Read();
        // The state file's key (device-fields: item20.text), as the job recorded it.
        const std::string serial_no = read ? PrintableText(identities[i].serialNo) : std::string();
        // A device that was not read has an empty serial number here, for which AlreadyUpdated
        // answers false, so identities[i] is used below only when it exists.
        if (AlreadyUpdated(records, serial_no, plan.images, verify)) {
            result.outcome = DeviceOutcome::kSkipped;
            result.reason = kSkippedReason;
            result.serialNo = identities[i].serialNo;
            for (const PlannedImage& image : plan.images) {
                result.images += (result.images.empty() ? "" : ",") + std::string(GetSlotName(image.slot));
            }
        } else {
            remaining.push_back(std::move(device));
        }
        all.push_back(result);
    }
    plan.devices = std::move(remaining);
    return all;
}

std::map<std::string, std::string> SerialNumbers(const UpdatePlan& plan,
                                                 const std::vector<DeviceReading>& identities) {
    std::map<std::string, std::string> serial_numbers;
    for (size_t i = 0; i < plan.devices.size() && i < identities.size(); ++i) {
        if (identities[i].Read()) {
            serial_numbers[plan.devices[i].label] = PrintableText(identities[i].serialNo);
        }
    }
    return serial_numbers;
}

std::vector<DeviceResult> WithRunResults(std::vector<DeviceResult> all,
                                         const std::vector<DeviceResult>& ran) {
    auto next = ran.begin();
    for (DeviceResult& result : all) {
        // With A skipped and B and C not run, the two results of ran land in places two and three.
        // When ran is shorter, the places left over stay as they were.
        if (result.outcome == DeviceOutcome::kNotRun && next != ran.end()) {
            result = *next++;
        }
    }
    return all;
}
