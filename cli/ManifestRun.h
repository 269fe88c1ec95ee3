#pragma once

#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/FleetPlan.h"
#include "cli/ImageFile.h"
#include "cli/Manifest.h"
#include "cli/ReleaseTrust.h"
#include "cli/StateFile.h"
#include "cli/UpdatePlan.h"
#include "cli/UpdateReporter.h"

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

// plan, update --dry-run: prints the decisions (table, --csv or --json). Exit 0 when nothing
// is blocked or unreachable, 1 otherwise, 2 for a refused manifest or limit.
int RunPlan(const CliCommand& command);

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
// of an older release taken on purpose.
void ShowDecisions(const ManifestPlan& planned, const CliCommand& command);

class StateRecorder;
// The state file's lines for the devices that got nothing: one per image, outcome the decision.
void RecordUnsent(const ManifestPlan& planned, StateRecorder& state);
