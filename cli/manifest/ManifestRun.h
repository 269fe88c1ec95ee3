#pragma once

#include <string>
#include <vector>

#include "cli/manifest/FleetPlan.h"
#include "cli/manifest/Manifest.h"
#include "cli/manifest/ReleaseTrust.h"
#include "cli/output/UpdateReporter.h"
#include "cli/records/StateFile.h"
#include "cli/request/CliCommand.h"
#include "cli/request/ImageFile.h"
#include "cli/request/UpdatePlan.h"

// What plan and update --manifest share before anything is written: the manifest checked
// against its signatures (CheckManifestTrust) and its files against their SHA-256
// (before any device is reached), the process's limits for the readings, then every device
// read and decided by DecideDevice. An update (not a dry run) remembers a signed release's
// serial before the first device is read.
struct ManifestPlan {
    Manifest manifest;
    std::vector<PlannedImage> images;    // one per manifest image, in its order
    std::vector<PlannedDevice> devices;  // in the command's order
    ReleaseTrust trust;                  // what was trusted of the manifest
    std::string refusal;                 // the first problem; nothing was read when set
};
ManifestPlan PlanManifest(const CliCommand& command);

// update --manifest: PlanManifest, where a signal leaves at once (reading changes nothing).
ManifestPlan ReadManifestPlan(const CliCommand& command);

// update --manifest, once planned read the fleet: the images the state file's records show
// sent and waiting for a reboot are kept back (unless --force), then the update plan of the
// devices that get something, each with the images its decisions chose and the versions
// --verify must read back. results: one per device of the command, those that get nothing
// already decided (current: skipped; blocked and unreachable: failed, with the reason), the
// others not run yet.
UpdatePlan PlanManifestUpdate(const CliCommand& command, ManifestPlan& planned,
                              const std::vector<StateRecord>& records, std::vector<DeviceResult>& results);

// The readings the decisions were made from, for the devices of the update plan, in its order.
std::vector<DeviceReading> ReadingsOf(const UpdatePlan& plan, const ManifestPlan& planned);

// Before the first job: what was trusted of the manifest and the decisions for the person
// (its line and the plan's table, or the "decisions" event with --json). Quiet: only the line
// of an older release taken on purpose; otherwise empty.
std::string DecisionsText(const ManifestPlan& planned, const CliCommand& command);

// The state file's lines for the devices that get nothing: one per image, outcome the decision.
std::vector<StateRecord> UnsentRecords(const ManifestPlan& planned);
