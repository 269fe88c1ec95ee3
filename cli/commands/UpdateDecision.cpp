#include "cli/commands/UpdateDecision.h"

#include "cli/fleet/FleetIdentity.h"
#include "cli/fleet/FleetLimits.h"
#include "cli/fleet/InterruptWatcher.h"
#include "cli/manifest/ManifestRun.h"
#include "cli/records/ResumePlan.h"
#include "cli/records/Timeline.h"

namespace {

// Both ways end alike, once the plan is made: who each device is. One device under two
// names, and a device the state file knows, are told by their serial numbers, not by how
// they were written. by_type: the images were chosen by the device type read.
// device-fields: item20.text (the serial number that names a device), info.device-type (by_type).
void Identify(const std::vector<DeviceReading>& identities, bool by_type, UpdateDecision& decided) {
    UpdatePlan& plan = decided.plan;
    if (!identities.empty()) {
        plan.refusal = FindSerialListedTwice(plan, identities);
        NoteDecidedUnits(plan, identities, by_type);
    }
    decided.serialNumbers = SerialNumbers(plan, identities);
    decided.readings = ReadingsByLabel(plan, identities);
}

UpdateDecision DecideByManifest(const CliCommand& command, const std::vector<NamedPath>& outputs,
                                StateFile& state) {
    UpdateDecision decided;
    UpdatePlan& plan = decided.plan;
    // Every file the manifest names is an input, needed by a device of this run or not.
    ManifestPlan planned = ReadManifestPlan(command);
    plan.refusal = !planned.refusal.empty() ? planned.refusal
                                            : FindOutputClash(ManifestImageInputs(planned.images), outputs);
    if (plan.refusal.empty() && !command.statePath.empty()) {
        plan.refusal = state.Open(command.statePath);  // its records tell which reboots are pending
    }
    if (!plan.refusal.empty()) {
        return decided;
    }
    plan = PlanManifestUpdate(command, planned, state.Records(), decided.all);
    if (plan.refusal.empty()) {
        plan.refusal = FleetLimitRefusal(command.parallel, plan.devices.size(), "updating");
    }
    if (plan.refusal.empty()) {
        Identify(ReadingsOf(plan, planned), true, decided);  // read for the decisions already
    }
    if (!plan.refusal.empty()) {
        return decided;
    }
    decided.release = ReleaseTrustLine(command.manifestPath, planned.trust);
    decided.announcement = DecisionsText(planned, command);
    decided.decidedRecords = UnsentRecords(planned);
    return decided;
}

UpdateDecision DecideBySlots(const CliCommand& command, StateFile& state) {
    UpdateDecision decided;
    UpdatePlan& plan = decided.plan;
    plan = PlanUpdate(command);
    if (plan.refusal.empty() && !command.statePath.empty()) {
        plan.refusal = state.Open(command.statePath);
    }
    if (plan.refusal.empty()) {
        plan.refusal = FleetLimitRefusal(command.parallel, plan.devices.size(), "updating");
    }
    if (!plan.refusal.empty()) {
        return decided;
    }
    std::vector<DeviceReading> identities;
    if (plan.devices.size() > 1 || !command.statePath.empty()) {
        PollEvent abort;
        InterruptWatcher watcher([&abort] { abort.Set(); });
        identities = ReadIdentities(plan, command.parallel, &abort);
        decided.signal = watcher.Signal();
    }
    if (decided.signal == 0) {
        Identify(identities, false, decided);
    }
    // Every device gets the images, those done before (--state) included: a device whose
    // records show it done keeps its place in the waves.
    decided.wavesCountDone = true;
    if (plan.refusal.empty()) {
        decided.all = DropUpdated(plan, state.Records(), identities, command.verify);
    }
    return decided;
}

}  // namespace

UpdateDecision DecideUpdate(const CliCommand& command, const std::vector<NamedPath>& outputs,
                            StateFile& state) {
    return command.manifestPath.empty() ? DecideBySlots(command, state)
                                        : DecideByManifest(command, outputs, state);
}
