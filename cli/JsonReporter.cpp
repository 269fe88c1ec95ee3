/*
 * Writes the run as JSON, one compact object per line, for another program to read. Each
 * notification builds an object, for a job starting from JobEvent, and hands it to Emit, which
 * does the writing. Jobs report from several threads, so lock_ guards both the output and the last
 * progress shown for each device. Planned must come before the jobs, because JobStarted looks up
 * the hashes it stores.
 */
#include "cli/JsonReporter.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "frontend/FwFailureReason.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kFullPercent = 100;

QString Text(std::string_view text) {
    // The length is passed because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Rounds down, so 1199 of 1200 bytes is 99. With no total there is nothing to divide by, and the
// result is 0 until the phase is done. The 64-bit product matters for large images: 50,000,000
// times 100 does not fit in 32 bits.
int32_t Percent(const FwProgress& progress) {
    if (progress.totalBytes == 0) {
        return progress.phase == FwPhase::kDone ? kFullPercent : 0;
    }
    return static_cast<int32_t>(uint64_t{progress.bytesSent} * kFullPercent / progress.totalBytes);
}

}  // namespace

QJsonObject JobEvent(const char* name, const std::string& device, const FwJob& job) {
    return QJsonObject{{"event", name}, {"device", Text(device)}, {"slot", Text(GetSlotName(job.slot))}};
}

void JsonReporter::Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>& devices) {
    QJsonArray image_list;
    for (const PlannedImage& image : images) {
        image_list.append(QJsonObject{{"slot", Text(GetSlotName(image.slot))},
                                      {"file", Text(image.path)},
                                      {"bytes", static_cast<qint64>(image.bytes->size())},
                                      {"sha256", Text(image.sha256)}});
        // Stored without lock_, which holds only while no job is reporting yet.
        sha256_[image.slot] = image.sha256;
    }
    QJsonArray device_list;
    for (const std::string& device : devices) {
        device_list.append(Text(device));
    }
    Emit(QJsonObject{{"event", "plan"}, {"images", image_list}, {"devices", device_list}});
}

void JsonReporter::JobStarted(const std::string& device, const FwJob& job) {
    QJsonObject event = JobEvent("job_start", device, job);
    event.insert("file", Text(job.ImagePath()));
    if (const auto sha256 = sha256_.find(job.slot); sha256 != sha256_.end()) {
        event.insert("sha256", Text(sha256->second));
    }
    Emit(event);
}

void JsonReporter::JobMessage(const std::string& device, const FwJob& job, const std::string& text) {
    QJsonObject event = JobEvent("message", device, job);
    event.insert("text", Text(PrintableText(text)));
    Emit(event);
}

void JsonReporter::JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) {
    const int32_t percent = Percent(progress);
    {
        // Drops an event whose phase and whole percent are those last shown for the device, so
        // many small blocks give one line per percent. The block ends before Emit, which takes the
        // same non-recursive mutex and would otherwise deadlock.
        const std::lock_guard<std::mutex> guard(lock_);
        Shown& shown = shown_[device];
        if (shown.phase == progress.phase && shown.percent == percent) {
            return;
        }
        shown = {progress.phase, percent};
    }
    QJsonObject event = JobEvent("progress", device, job);
    event.insert("phase", Text(PhaseName(progress.phase)));
    event.insert("bytes", static_cast<qint64>(progress.bytesSent));
    event.insert("total", static_cast<qint64>(progress.totalBytes));
    event.insert("percent", percent);
    Emit(event);
}

// The result comes from OutcomeOf, while reason, code and device error come straight from the
// outcome. A job that succeeded is given the done phase whatever phase the outcome holds.
void JsonReporter::JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) {
    QJsonObject event = JobEvent("job_end", device, job);
    const DeviceOutcome counted = OutcomeOf(job, outcome);
    event.insert("result", Text(OutcomeName(counted)));
    event.insert("serial_no", Text(PrintableText(job.SerialNo())));
    event.insert("reason", Text(FailureReason(outcome, kReasonLanguage)));
    event.insert("code", Text(ResultCodeName(outcome.result)));
    event.insert("device_error", outcome.deviceError);
    event.insert("phase", Text(PhaseName(job.succeeded != 0 ? FwPhase::kDone : outcome.phase)));
    // An unknown outcome counts as cancelled too, so a reader must look at the result to tell the
    // two apart.
    event.insert("cancelled", counted == DeviceOutcome::kCancelled || counted == DeviceOutcome::kUnknown);
    Emit(event);
}

void JsonReporter::Summary(const std::vector<DeviceResult>& results, bool interrupted) {
    QJsonArray devices;
    for (const DeviceResult& result : results) {
        devices.append(QJsonObject{{"device", Text(result.label)},
                                   {"serial_no", Text(PrintableText(result.serialNo))},
                                   {"result", Text(OutcomeName(result.outcome))},
                                   {"images", Text(result.images)},
                                   {"reason", Text(result.reason)}});
    }
    Emit(QJsonObject{{"event", "summary"}, {"devices", devices}, {"interrupted", interrupted}});
}

// The text is built outside the lock and written in one piece under it, so events of parallel jobs
// do not mix. Compact JSON escapes line breaks inside strings, which keeps each event on one line.
void JsonReporter::Emit(const QJsonObject& event) {
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    const std::lock_guard<std::mutex> guard(lock_);
    WriteOutput(out_, line.toStdString() + "\n");
}
