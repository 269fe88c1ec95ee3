/*
 * Turns a checked manifest and the command's device list into decisions, and those into an update
 * plan, texts and state records. PlanManifest fills a ManifestPlan, and the later functions work
 * from it: PlanManifestUpdate splits its devices into batches to send and results already settled,
 * DecisionsText and UnsentRecords render the decisions, and ReadingsOf finds the readings behind
 * each batch. PlanManifestUpdate may change decisions inside the ManifestPlan, so the texts and
 * records match the update only when taken after it. Problems travel as a refusal string, where
 * empty means go on.
 */
#include "cli/manifest/ManifestRun.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>

#include "cli/fleet/FleetIdentity.h"
#include "cli/fleet/FleetLimits.h"
#include "cli/fleet/InterruptWatcher.h"
#include "cli/manifest/FleetPlanText.h"
#include "cli/manifest/ManifestFiles.h"
#include "cli/manifest/ManifestTrust.h"
#include "cli/manifest/RebootPending.h"
#include "cli/output/JsonReporter.h"
#include "cli/request/ExitCodes.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

// Names the slot of each image in the decision, whatever was decided for that image, joined by
// commas without spaces.
std::string Slots(const DeviceDecision& decision) {
    std::string names;
    for (const ImageDecision& image : decision.images) {
        names += (names.empty() ? "" : ",") + std::string(GetSlotName(image.slot));
    }
    return names;
}

// Why a device gets nothing, for the summary and the report.
std::string UnsentReason(const DeviceDecision& decision) {
    if (decision.decision != Decision::kCurrent) {
        return std::string(DecisionName(decision.decision)) + ": " + decision.reason;
    }
    // A current device is explained by its images: KeepPendingImages writes "reboot pending" into
    // the image's reason and leaves the device's own reason as it was.
    std::string reasons;
    for (const ImageDecision& image : decision.images) {
        reasons += (reasons.empty() ? "" : "; ") + image.reason;
    }
    return "current: " + reasons;
}

// The records of the device's images that its decisions send, or the refusal of the batch check.
std::string UpdateBatch(const PlannedDevice& device, const ManifestPlan& planned, UpdatePlan& plan) {
    // Fields are indexed by slot, so a device can have one file per slot; ParseManifest has
    // already refused a manifest where a device type could take two images of one slot.
    BatchFields fields;
    fields.host = device.entry.address.host;
    fields.port = device.entry.address.port;
    std::vector<ExpectedVersion> expected;
    for (const ImageDecision& image : device.decision.images) {
        if (image.decision != Decision::kUpdate) {
            continue;
        }
        // An image decided kUpdate must carry a valid index into planned.images, which has the
        // manifest's order; no check for a negative index is made here.
        const PlannedImage& chosen = planned.images[static_cast<size_t>(image.image)];
        fields.ticked[static_cast<size_t>(image.slot)] = true;
        fields.files[static_cast<size_t>(image.slot)] = chosen.path;
        expected.push_back({std::string(GetSlotName(image.slot)), image.to});
        // plan.images is shared by the whole fleet: ten devices taking the same file for the same
        // slot add it once, while a second file for that slot gets its own entry.
        bool listed = false;
        for (const PlannedImage& known : plan.images) {
            listed = listed || (known.slot == chosen.slot && known.path == chosen.path);
        }
        if (!listed) {
            plan.images.push_back(chosen);
        }
    }
    // The batch is added first and filled in place, so after a refusal plan.devices still ends
    // with it; PlanManifestUpdate then clears the list. The expected versions go in last, where
    // nothing PlanDeviceBatch writes can displace them.
    plan.devices.emplace_back();
    const std::string refusal = PlanDeviceBatch(fields, device.entry.address.Label(), plan.devices.back());
    plan.devices.back().expected = std::move(expected);
    return refusal;
}

}  // namespace

// Runs the checks in a fixed order, each only while no earlier one refused, so the first problem
// is the one reported. The fleet is read after all of them.
ManifestPlan PlanManifest(const CliCommand& command) {
    ManifestPlan planned;
    {
        // Locked from the check to the acceptance only: runs for other devices wait that long.
        ReleaseSerials serials;
        planned.refusal = ReadManifest(command.manifestPath, planned.manifest);
        if (planned.refusal.empty()) {
            planned.refusal = CheckManifestTrust(command, planned.manifest, serials, planned.trust);
        }
        if (planned.refusal.empty()) {
            planned.refusal = ReadManifestFiles(planned.manifest, planned.images);
        }
        if (planned.refusal.empty()) {
            planned.refusal = FleetLimitRefusal(command.parallel, command.devices.size(), "reading");
        }
        // Last of the checks on purpose: a release whose files or limits are refused must not
        // raise the remembered serial. Plan and dry runs leave the memory as it was.
        if (planned.refusal.empty() && command.verb == CliVerb::kUpdate && !command.dryRun) {
            planned.refusal = AcceptRelease(serials, planned.trust);
        }
    }
    if (planned.refusal.empty()) {
        planned.devices = PlanFleet(command.devices, planned.manifest,
                                    DecisionRules{command.allowDowngrade, command.force}, command.parallel);
        // What update refuses, the plan refuses too: it must not promise a run that stops.
        // device-fields: item20.text: one device under two names is told by data item 20 alone.
        std::vector<std::string> labels;
        // Both lists run in the order of planned.devices, so an index means the same device in
        // each.
        std::vector<DeviceReading> readings;
        for (const PlannedDevice& device : planned.devices) {
            labels.push_back(device.entry.address.Label());
            readings.push_back(device.entry.reading);
        }
        // This refusal comes after the fleet was read, so planned.devices is already filled when
        // it is set.
        planned.refusal = FindSerialListedTwice(labels, readings);
    }
    return planned;
}

// The watcher lives until PlanManifest returns. A signal ends the process through _Exit, without
// destructors; the lock on the accepted releases then goes with the process.
ManifestPlan ReadManifestPlan(const CliCommand& command) {
    // Reading changes nothing on a device: a signal while the fleet is read leaves at once
    // (the update's own watcher starts only with the jobs).
    InterruptWatcher watcher([&watcher] { std::_Exit(kExitSignalBase + watcher.Signal()); });
    return PlanManifest(command);
}

UpdatePlan PlanManifestUpdate(const CliCommand& command, ManifestPlan& planned,
                              const std::vector<StateRecord>& records, std::vector<DeviceResult>& results) {
    // results gets one entry per device, plan.devices only those to update: with A update, B
    // current and C update, results holds A, B, C and plan.devices holds A, C. The two must not be
    // matched by index.
    UpdatePlan plan;
    results.clear();
    // Runs before the loop because it can turn a device from kUpdate to kCurrent, which decides
    // the branch taken below. It changes planned itself.
    if (!command.force) {
        KeepPendingImages(planned.devices, planned.images, records, UtcTimeMs(UtcTimeNow()));
    }
    for (const PlannedDevice& device : planned.devices) {
        DeviceResult result;
        result.label = device.entry.address.Label();
        result.serialNo = device.entry.reading.serialNo;
        if (device.decision.decision == Decision::kUpdate) {
            plan.refusal = UpdateBatch(device, planned, plan);
            if (!plan.refusal.empty()) {
                // One refused batch stops the whole update: no device is left to send to, and
                // results ends before the refused device.
                plan.devices.clear();
                return plan;
            }
        } else {
            result.outcome = device.decision.decision == Decision::kCurrent ? DeviceOutcome::kSkipped
                                                                            : DeviceOutcome::kFailed;
            result.images = Slots(device.decision);
            result.reason = UnsentReason(device.decision);
        }
        results.push_back(result);
    }
    return plan;
}

std::string DecisionsText(const ManifestPlan& planned, const CliCommand& command) {
    // Tested before quiet, so with JSON output the event is produced in a quiet run too. Compact
    // form plus the newline keeps each event on one line.
    if (command.json) {
        const PlanCounts counts = CountDecisions(planned.devices);
        const QJsonObject event{{"event", "decisions"},
                                {"devices", FleetPlanJson(planned.devices, planned.manifest)},
                                {"release", ReleaseTrustJson(planned.trust)},
                                {"summary", QString::fromStdString(PlanCountsLine(counts))},
                                {"time", EventTime()}};
        return QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }
    if (!command.quiet) {
        return ReleaseTrustLine(planned.manifest.path, planned.trust) + "\n" +
               FleetPlanText(planned.devices, planned.manifest, InventoryStyle::kTable);
    }
    // Going back on purpose is said even to a quiet run.
    return planned.trust.olderRelease.empty() ? std::string()
                                              : ReleaseTrustLine(planned.manifest.path, planned.trust) + "\n";
}

std::vector<StateRecord> UnsentRecords(const ManifestPlan& planned) {
    std::vector<StateRecord> records;
    for (const PlannedDevice& device : planned.devices) {
        // Skips the whole device when it gets anything, including those of its images that are
        // current.
        if (device.decision.decision == Decision::kUpdate) {
            continue;
        }
        // A negative index means no manifest image was chosen, so the record's SHA-256 stays
        // empty. The outcome is a decision's name, which RebootPending passes over when it looks
        // for the last job: these records never hide an earlier "OK".
        for (const ImageDecision& image : device.decision.images) {
            const std::string sha256 =
                image.image >= 0 ? planned.images[static_cast<size_t>(image.image)].sha256 : std::string();
            // device-fields: item20.text: the state file's key.
            records.push_back({device.entry.address.Label(), PrintableText(device.entry.reading.serialNo),
                               std::string(GetSlotName(image.slot)), sha256,
                               std::string(DecisionName(image.decision)), UtcTimeNow()});
        }
    }
    return records;
}

std::vector<DeviceReading> ReadingsOf(const UpdatePlan& plan, const ManifestPlan& planned) {
    std::vector<DeviceReading> readings;
    for (const DeviceBatch& device : plan.devices) {
        // Matched by label, as plan.devices leaves out the devices that get nothing. A label
        // without a match yields an empty reading, so the result keeps one entry per batch, in the
        // same order.
        const auto read = std::find_if(planned.devices.begin(), planned.devices.end(),
                                       [&device](const PlannedDevice& candidate) {
                                           return candidate.entry.address.Label() == device.label;
                                       });
        readings.push_back(read != planned.devices.end() ? read->entry.reading : DeviceReading{});
    }
    return readings;
}
