/*
 * Prints what an update from a manifest would do to each device and turns the decisions into an
 * exit code. PlanManifest does the planning; a refusal from it ends the command before anything
 * goes to standard output.
 */
#include "cli/commands/PlanCommand.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "cli/manifest/FleetPlanText.h"
#include "cli/manifest/ManifestRun.h"
#include "cli/output/UpdateReporter.h"
#include "cli/request/ExitCodes.h"

int RunPlan(const CliCommand& command) {
    const ManifestPlan planned = PlanManifest(command);
    if (!planned.refusal.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", planned.refusal.c_str());
        return kExitUsage;
    }
    const InventoryStyle style = InventoryStyleOf(command);
    const std::string trust_line = ReleaseTrustLine(planned.manifest.path, planned.trust) + "\n";
    if (style == InventoryStyle::kJson) {
        // The JSON text is parsed again so that the release entry joins the same object and the
        // output stays a single document.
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
    // One blocked or unreachable device is enough for kExitFailed, though the plan is still
    // printed in full.
    return counts.blocked + counts.unreachable == 0 ? kExitOk : kExitFailed;
}
