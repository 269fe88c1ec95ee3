/*
 * Plans a manifest's release for a fleet and prepares, shows and records what an update will do
 * with it. PlanManifest checks the manifest and its files, then reads the devices and decides for
 * each; RunPlan prints that plan and stops there. For an update, ReadManifestPlan does the same
 * under a signal watcher, and PlanManifestUpdate turns the decisions into device batches and
 * prefilled results. The remaining functions show the decisions, record the devices left out and
 * hand on readings already taken. A refusal text that is not empty means the plan must not be run.
 */
#include "cli/ManifestRun.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/CommandLine.h"
#include "cli/FleetIdentity.h"
#include "cli/FleetLimits.h"
#include "cli/FleetPlanText.h"
#include "cli/InterruptWatcher.h"
#include "cli/JsonReporter.h"
#include "cli/ManifestFiles.h"
#include "cli/ManifestTrust.h"
#include "cli/RebootPending.h"
#include "cli/StateRecorder.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

InventoryStyle StyleOf(const CliCommand& command) {
    // JSON wins when both formats are asked for.
    return command.json ? InventoryStyle::kJson : command.csv ? InventoryStyle::kCsv : InventoryStyle::kTable;
}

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
    std::string reasons;
    // A current device has a reason for each image, so these are joined; the other decisions carry
    // one reason for the whole device.
    for (const ImageDecision& image : decision.images) {
        reasons += (reasons.empty() ? "" : "; ") + image.reason;
    }
    return "current: " + reasons;
}

// The records of the device's images that its decisions send, or the refusal of the batch check.
std::string UpdateBatch(const PlannedDevice& device, const ManifestPlan& planned, UpdatePlan& plan) {
    BatchFields fields;
    fields.host = device.entry.address.host;
    fields.port = device.entry.address.port;
    std::vector<ExpectedVersion> expected;
    for (const ImageDecision& image : device.decision.images) {
        if (image.decision != Decision::kUpdate) {
            continue;
        }
        // image.image is an index into planned.images, so that list must keep its order once the
        // decisions are made.
        const PlannedImage& chosen = planned.images[static_cast<size_t>(image.image)];
        fields.ticked[static_cast<size_t>(image.slot)] = true;
        fields.files[static_cast<size_t>(image.slot)] = chosen.path;
        expected.push_back({std::string(GetSlotName(image.slot)), image.to});
        // Devices that need the same file share one entry: ten devices with one slot and path add
        // it once.
        bool listed = false;
        for (const PlannedImage& known : plan.images) {
            listed = listed || (known.slot == chosen.slot && known.path == chosen.path);
        }
        if (!listed) {
            plan.images.push_back(chosen);
        }
    }
    // Added first because PlanDeviceBatch fills the entry in place. After a refusal it is still in
    // the list, and the caller clears the list.
    plan.devices.emplace_back();
    const std::string refusal = PlanDeviceBatch(fields, device.entry.address.Label(), plan.devices.back());
    plan.devices.back().expected = std::move(expected);
    return refusal;
}

}  // namespace

// Each step runs only if those before it refused nothing, so the first refusal is the one
// returned. The files and the fleet limit are checked before any device is contacted.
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
        // Comes last under the lock, so a release that failed an earlier check is not accepted.
        // The plan command and a dry run accept nothing. Devices are read afterwards, so a serial
        // number listed twice can still refuse a release already accepted.
        if (planned.refusal.empty() && command.verb == CliVerb::kUpdate && !command.dryRun) {
            planned.refusal = AcceptRelease(serials, planned.trust);
        }
    }
    if (planned.refusal.empty()) {
        planned.devices = PlanFleet(command.devices, planned.manifest,
                                    DecisionRules{command.allowDowngrade, command.force}, command.parallel);
        // What update refuses, the plan refuses too: it must not promise a run that stops.
        std::vector<std::string> labels;
        // The two lists are matched by index: labels[i] names the device of readings[i].
        std::vector<DeviceReading> readings;
        for (const PlannedDevice& device : planned.devices) {
            labels.push_back(device.entry.address.Label());
            readings.push_back(device.entry.reading);
        }
        planned.refusal = FindSerialListedTwice(labels, readings);
    }
    return planned;
}

// The exit code tells whether the whole fleet can be handled: three devices due for an update give
// 0, but one more that is unreachable or blocked makes it 1. A refused plan prints nothing on
// standard output.
int RunPlan(const CliCommand& command) {
    const ManifestPlan planned = PlanManifest(command);
    if (!planned.refusal.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", planned.refusal.c_str());
        return kExitUsage;
    }
    const InventoryStyle style = StyleOf(command);
    const std::string trust_line = ReleaseTrustLine(planned.manifest.path, planned.trust) + "\n";
    if (style == InventoryStyle::kJson) {
        // The plan's text is parsed back so that the release can be added as a member, which keeps
        // the output a single JSON object.
        QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(FleetPlanText(
                                                         planned.devices, planned.manifest, style)))
                                 .object();
        object.insert("release", ReleaseTrustJson(planned.trust));
        WriteOutput(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n");
    } else {
        // CSV stays records only: the line goes to standard error.
        WriteOutput(style == InventoryStyle::kCsv ? stderr : stdout, trust_line);
        WriteOutput(stdout, FleetPlanText(planned.devices, planned.manifest, style));
    }
    const PlanCounts counts = CountDecisions(planned.devices);
    return counts.blocked + counts.unreachable == 0 ? kExitOk : kExitFailed;
}

ManifestPlan ReadManifestPlan(const CliCommand& command) {
    // Reading changes nothing on a device: a signal while the fleet is read leaves at once
    // (the update's own watcher starts only with the jobs).
    InterruptWatcher watcher([&watcher] { std::_Exit(kExitSignalBase + watcher.Signal()); });
    return PlanManifest(command);
}

// Gives results one entry per planned device, but plan.devices only those with something to send:
// with A current and B due, results holds A and B, the plan only B. Entries of the two lists must
// therefore be matched by label, not by index. A device to be updated keeps its default outcome
// here.
UpdatePlan PlanManifestUpdate(const CliCommand& command, ManifestPlan& planned,
                              const std::vector<StateRecord>& records, std::vector<DeviceResult>& results) {
    UpdatePlan plan;
    results.clear();
    // Has to come before the loop, which acts on the decisions as this call leaves them. Force
    // skips it, so pending images are not considered then.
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
                // One refused device stops the whole update: with the list empty, nothing can be
                // sent by mistake. The results are incomplete at this point.
                plan.devices.clear();
                return plan;
            }
        } else {
            // Being current is no failure; any other reason for sending nothing counts as failed.
            result.outcome = device.decision.decision == Decision::kCurrent ? DeviceOutcome::kSkipped
                                                                            : DeviceOutcome::kFailed;
            result.images = Slots(device.decision);
            result.reason = UnsentReason(device.decision);
        }
        results.push_back(result);
    }
    return plan;
}

// JSON output ignores quiet, since its reader expects the event. Plain output shows the trust line
// and the table, and a quiet run shows the trust line only when an older release is being
// installed.
void ShowDecisions(const ManifestPlan& planned, const CliCommand& command) {
    if (command.json) {
        const PlanCounts counts = CountDecisions(planned.devices);
        const QJsonObject event{{"event", "decisions"},
                                {"devices", FleetPlanJson(planned.devices, planned.manifest)},
                                {"release", ReleaseTrustJson(planned.trust)},
                                {"summary", QString::fromStdString(PlanCountsLine(counts))},
                                {"time", EventTime()}};
        WriteOutput(stdout, QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n");
    } else if (!command.quiet) {
        WriteOutput(stdout, ReleaseTrustLine(planned.manifest.path, planned.trust) + "\n" +
                                FleetPlanText(planned.devices, planned.manifest, InventoryStyle::kTable));
    } else if (!planned.trust.olderRelease.empty()) {
        // Going back on purpose is said even to a quiet run.
        WriteOutput(stdout, ReleaseTrustLine(planned.manifest.path, planned.trust) + "\n");
    }
}

// Writes one record per image of the devices that get nothing. Devices due for an update are
// passed over whole, including any image of theirs that is not sent.
void RecordUnsent(const ManifestPlan& planned, StateRecorder& state) {
    for (const PlannedDevice& device : planned.devices) {
        if (device.decision.decision == Decision::kUpdate) {
            continue;
        }
        for (const ImageDecision& image : device.decision.images) {
            // A negative index means no image of the manifest was chosen, so the hash stays empty
            // rather than indexing out of range.
            const std::string sha256 =
                image.image >= 0 ? planned.images[static_cast<size_t>(image.image)].sha256 : std::string();
            const StateRecord record{device.entry.address.Label(),
                                     PrintableText(device.entry.reading.serialNo),
                                     std::string(GetSlotName(image.slot)),
                                     sha256,
                                     std::string(DecisionName(image.decision)),
                                     UtcTimeNow()};
            state.Append(record);
        }
    }
}

// Reuses the readings taken for the plan instead of asking the devices again. The update holds
// only some of the planned devices, so they are found by label. One without a match gets an empty
// reading, which keeps the result in step with plan.devices.
std::vector<DeviceReading> ReadingsOf(const UpdatePlan& plan, const ManifestPlan& planned) {
    std::vector<DeviceReading> readings;
    for (const DeviceBatch& device : plan.devices) {
        const auto read = std::find_if(planned.devices.begin(), planned.devices.end(),
                                       [&device](const PlannedDevice& candidate) {
                                           return candidate.entry.address.Label() == device.label;
                                       });
        readings.push_back(read != planned.devices.end() ? read->entry.reading : DeviceReading{});
    }
    return readings;
}
