/*
 * Finds out which unit stands behind each device of a plan before the update is decided.
 * ReadIdentities takes the readings, NoteDecidedUnits stores them in the plan for the jobs to
 * check against, and FindSerialListedTwice looks for a serial number shared by two entries.
 * Readings and devices are matched by index alone, so neither list may be reordered in between.
 */
#include "cli/fleet/FleetIdentity.h"

#include <map>
#include <memory>

#include "cli/device/ParallelFor.h"
#include "cli/device/VerifyStep.h"
#include "tools/PrintableText.h"

namespace {

// The job that reaches the device: any job of the batch names the same host and port.
const FwJob* FirstJob(const DeviceBatch& device) {
    for (const FwJob& job : device.jobs) {
        if (job.slot != FwJob::kNoSlot) {
            return &job;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<DeviceReading> ReadIdentities(const UpdatePlan& plan, int32_t parallel, const PollEvent* abort) {
    // Workers share these parameters by pointer; that holds because ParallelFor joins its threads
    // before this function returns.
    std::unique_ptr<SIO_ConnectionParams> serial;
    if (plan.serial) {
        serial = std::make_unique<SIO_ConnectionParams>(UseSerialLine(*plan.serial));
    }
    std::vector<DeviceReading> identities(plan.devices.size());
    ParallelFor(plan.devices.size(), parallel, [&](size_t i) {
        // A device without a job to run is not contacted and keeps its default reading, so the
        // indices still match the plan.
        if (const FwJob* job = FirstJob(plan.devices[i]); job != nullptr) {
            identities[i] = ReadDeviceAt(LinkOfJob(*job, serial.get()), abort);
        }
    });
    return identities;
}

void NoteDecidedUnits(UpdatePlan& plan, const std::vector<DeviceReading>& identities, bool by_type) {
    // Stops at the shorter list, so devices without a reading stay as they were.
    for (size_t i = 0; i < plan.devices.size() && i < identities.size(); ++i) {
        if (identities[i].Read()) {
            // device-fields: item20.text: the job compares its own reading with this one.
            plan.devices[i].decided.serialNo = identities[i].serialNo;
            if (by_type) {
                plan.devices[i].decided.deviceType = identities[i].deviceType;
            }
        }
    }
}

std::string FindSerialListedTwice(const UpdatePlan& plan, const std::vector<DeviceReading>& identities) {
    std::vector<std::string> labels;
    for (const DeviceBatch& device : plan.devices) {
        labels.push_back(device.label);
    }
    return FindSerialListedTwice(labels, identities);
}

std::string FindSerialListedTwice(const std::vector<std::string>& labels,
                                  const std::vector<DeviceReading>& identities) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < identities.size() && i < labels.size(); ++i) {
        if (!identities[i].Read() || identities[i].serialNo.empty()) {
            continue;
        }
        // device-fields: item20.text, never the ten-character texts, which may repeat across devices.
        const auto [first, added] = seen.emplace(identities[i].serialNo, i);
        // The map keeps the first index for a serial number. With serials 7, 8, 7 the third device
        // fails to insert, and first->second is 0, so the text names the third and the first.
        if (!added) {
            return "the device " + labels[i] + " has the serial number " +
                   PrintableText(identities[i].serialNo) + " of " + labels[first->second] +
                   ": one device listed twice under two names; two jobs on one device would spoil each other";
        }
    }
    return {};
}
