/*
 * Turns the ends of jobs and devices into state file lines while passing the reports on to the
 * wrapped reporter. Planned has to come before the jobs, because it fills the hashes that JobEnded
 * looks up by image path without a lock. A device's own line has to follow those of its jobs:
 * AlreadyUpdated takes a job line after it as a run that did not finish.
 */
#include "cli/records/StateRecorder.h"

#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

void StateRecorder::Planned(const std::vector<PlannedImage>& images,
                            const std::vector<std::string>& devices) {
    for (const PlannedImage& image : images) {
        sha256_[image.path] = image.sha256;
    }
    ForwardingReporter::Planned(images, devices);
}

void StateRecorder::JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) {
    ForwardingReporter::JobEnded(device, job, outcome);
    // An image path that was not planned leaves the hash empty, so the record does not match a
    // planned image's SHA-256 at the next check.
    const auto sha256 = sha256_.find(std::string(job.ImagePath()));
    Append(StateRecord{device, SerialNoOf(device, outcome.serialNo), std::string(GetSlotName(job.slot)),
                       sha256 == sha256_.end() ? std::string() : sha256->second,
                       std::string(OutcomeName(OutcomeOf(job, outcome))), UtcTimeNow()});
}

void StateRecorder::DeviceEnded(const DeviceResult& result) {
    ForwardingReporter::DeviceEnded(result);
    if (result.outcome == DeviceOutcome::kNotRun) {
        return;  // cancelled before its first job: nothing to record
    }
    Append(StateRecord{result.label,
                       SerialNoOf(result.label, result.serialNo),
                       {},
                       {},
                       std::string(OutcomeName(result.outcome)),
                       UtcTimeNow(),
                       result.verify});
}

std::string StateRecorder::SerialNoOf(const std::string& device, std::string_view read) const {
    // What the job itself read (another unit may answer at the address since it was identified);
    // the identified one when the job read none.
    const auto identified = serialNumbers_.find(device);
    if (read.empty() && identified != serialNumbers_.end()) {
        return identified->second;
    }
    return PrintableText(read);
}

void StateRecorder::Append(const StateRecord& record) {
    const std::string reason = state_.Append(record);
    if (reason.empty()) {
        return;
    }
    // The lock covers only told_, so the notices go out without it. insert reports true just for
    // the first record lost for this reason; later ones get the second notice alone.
    bool first = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        first = told_.insert(reason).second;
    }
    if (first) {
        ForwardingReporter::Notice("cannot write the state file " + state_.Path() + ": " + reason);
    }
    ForwardingReporter::Notice("not recorded: " + StateLine(record));
}

bool StateRecorder::Lost() const {
    const std::lock_guard<std::mutex> guard(lock_);
    // Reasons are not removed from told_, so one failed append keeps this true for the rest of the
    // run.
    return !told_.empty();
}
