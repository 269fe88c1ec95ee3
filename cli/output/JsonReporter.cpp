/*
 * Turns the events of an update run into JSON, one compact object per line, and writes them to the
 * FILE given at construction. Each handler builds a QJsonObject, for a job's events on top of
 * JobEvent's fields, and hands it to Emit, which adds the time and writes the line. Planned has to
 * come first, since it stores the image hashes that JobStarted and JobEnded look up by path;
 * JobStarted in turn stores the start time from which JobEnded derives the duration. lock_ covers
 * the start times, the last progress shown and the output, and is not recursive.
 */
#include "cli/output/JsonReporter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "cli/device/VerifyStep.h"
#include "frontend/FwFailureReason.h"
#include "frontend/FwVersionText.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kFullPercent = 100;

// The length is passed along, so the view needs no terminating zero. Qt replaces bytes that are
// not valid UTF-8 instead of failing.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int32_t Percent(const FwProgress& progress) {
    // Without a size there is nothing to divide by, so the phase decides: 100 once done, otherwise
    // 0.
    if (progress.totalBytes == 0) {
        return progress.phase == FwPhase::kDone ? kFullPercent : 0;
    }
    // Widened before the multiplication, because bytes times 100 passes 32 bits from about 43
    // million bytes on. The division rounds down: 999 of 1000 bytes give 99, so 100 appears only
    // when all bytes are sent.
    return static_cast<int32_t>(uint64_t{progress.bytesSent} * kFullPercent / progress.totalBytes);
}

// One image's version in both forms; null for a reading that failed.
void InsertVersion(QJsonObject& object, const QString& name, const DeviceReading& reading,
                   const std::string& image) {
    if (!reading.Read()) {
        object.insert(name, QJsonValue::Null);
        object.insert(name + "_raw", QJsonValue::Null);
        return;
    }
    // The raw number goes out as qint64, which holds the whole uint32_t range, so a version with
    // its top bit set does not turn negative.
    const uint32_t raw = reading.VersionOf(image);
    object.insert(name, Text(FwVersionText(raw)));
    object.insert(name + "_raw", static_cast<qint64>(raw));
}

QJsonArray ImageList(const std::string& images) {
    QJsonArray list;
    // Skipping empty parts makes an empty string an empty array, not an array with one empty name.
    for (const QString& image : Text(images).split(',', Qt::SkipEmptyParts)) {
        list.append(image);
    }
    return list;
}

}  // namespace

QString EventTime() {
    // The time has to be taken in UTC: Qt then ends the text with "Z", which a local time would
    // not get.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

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
        // Written without lock_, and JobStarted reads the map without it too, so Planned must have
        // returned before any job starts. Images with the same path share one entry.
        sha256_[image.path] = image.sha256;
    }
    QJsonArray device_list;
    for (const std::string& device : devices) {
        device_list.append(Text(device));
    }
    Emit(QJsonObject{{"event", "plan"}, {"images", image_list}, {"devices", device_list}});
}

void JsonReporter::JobStarted(const std::string& device, const FwJob& job) {
    {
        // The block ends before Emit is called, because Emit locks the same mutex and would
        // deadlock.
        const std::lock_guard<std::mutex> guard(lock_);
        // A further start for the same device and slot replaces the time, so the duration covers
        // the latest start only.
        started_[{device, job.slot}] = std::chrono::steady_clock::now();
    }
    QJsonObject event = JobEvent("job_start", device, job);
    event.insert("file", Text(job.ImagePath()));
    // A path that was not in the plan leaves the field out here, whereas job_end writes it as an
    // empty string.
    if (const auto sha256 = sha256_.find(std::string(job.ImagePath())); sha256 != sha256_.end()) {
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
        const std::lock_guard<std::mutex> guard(lock_);
        // A device's first report finds a new entry with percent -1, which no real percentage
        // matches, so it is written. After that a report needs a new phase or percent: of 100000
        // bytes, 500 and then 900 sent are both 0 % and give one event, and 1000 sent gives the
        // next.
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

void JsonReporter::JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) {
    QJsonObject event = JobEvent("job_end", device, job);
    // Result and cancelled both come from this one value, so they cannot contradict each other. An
    // unknown outcome also sets cancelled to true.
    const DeviceOutcome counted = OutcomeOf(job, outcome);
    event.insert("result", Text(OutcomeName(counted)));
    event.insert("serial_no", Text(PrintableText(job.SerialNo())));
    event.insert("reason", Text(FailureReason(outcome, kReasonLanguage)));
    event.insert("code", Text(ResultCodeName(outcome.result)));
    event.insert("device_error", outcome.deviceError);
    // A job that succeeded reports the done phase whatever phase the outcome holds; otherwise the
    // outcome's phase tells where the job ended.
    event.insert("phase", Text(PhaseName(job.succeeded != 0 ? FwPhase::kDone : outcome.phase)));
    event.insert("cancelled", counted == DeviceOutcome::kCancelled || counted == DeviceOutcome::kUnknown);
    {
        const std::lock_guard<std::mutex> guard(lock_);
        const auto started = started_.find({device, job.slot});
        // A job that ends without a recorded start gets a duration of 0. The steady clock keeps
        // the duration right when the system time is changed during a job.
        const auto elapsed = started == started_.end() ? std::chrono::steady_clock::duration{}
                                                       : std::chrono::steady_clock::now() - started->second;
        event.insert(
            "duration_ms",
            static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        const auto sha256 = sha256_.find(std::string(job.ImagePath()));
        event.insert("sha256", Text(sha256 == sha256_.end() ? std::string() : sha256->second));
    }
    Emit(event);
}

void JsonReporter::Verified(const std::string& device, const FwJob& job, const VerifyReport& report) {
    QJsonObject event = JobEvent("verify", device, job);
    event.insert("result", report.Failed() ? "FAILED" : "OK");
    event.insert("reason", Text(report.reason));
    event.insert("rebooted", report.rebooted);
    // The note is there only while the device has not rebooted; after a reboot the field stays, as
    // an empty string, so readers find the same fields in each verify event.
    event.insert("note", report.rebooted ? QString() : Text(VerifyReport::kRunsAfterReboot));
    event.insert("waited_ms", static_cast<qint64>(report.waitedMs));
    // The reading after the update is preferred; if it failed, the serial number comes from the
    // one before.
    const DeviceReading& known = report.after.Read() ? report.after : report.before;
    event.insert("serial_no", Text(PrintableText(known.serialNo)));
    QJsonArray versions;
    // Each image gets an entry even when a reading failed: InsertVersion then writes null for that
    // side, for example "after" and "after_raw", and the other side keeps its values.
    for (const std::string& image : VersionImages()) {
        QJsonObject version{{"image", Text(image)}};
        InsertVersion(version, "before", report.before, image);
        InsertVersion(version, "after", report.after, image);
        versions.append(version);
    }
    event.insert("versions", versions);
    Emit(event);
}

void JsonReporter::Rebooting(const std::string& device, bool told_to_reboot) {
    Emit(QJsonObject{
        {"event", "reboot"}, {"device", Text(device)}, {"result", told_to_reboot ? "rebooting" : "pending"}});
}

namespace {

// A wave's start or end: where it lies among the rollout's devices, and the run's counts so far.
QJsonObject WaveEvent(const char* state, const WaveReport& wave) {
    // first counts from 0 and end is one past the last device, while the event counts from 1 with
    // both ends included: first 10 and end 20 become 11 to 20. Only first therefore needs the + 1.
    return QJsonObject{{"event", "wave"},
                       {"state", state},
                       {"wave", wave.wave},
                       {"waves", wave.waves},
                       {"first", static_cast<qint64>(wave.first + 1)},
                       {"last", static_cast<qint64>(wave.end)},
                       {"devices", static_cast<qint64>(wave.total)},
                       {"updated", wave.updated},
                       {"failed", wave.failed},
                       {"max_failed", Text(wave.limit)}};
}

}  // namespace

void JsonReporter::WaveStarted(const WaveReport& wave) {
    Emit(WaveEvent("start", wave));
}

void JsonReporter::WaveEnded(const WaveReport& wave) {
    Emit(WaveEvent("end", wave));
}

void JsonReporter::Attempt(const AttemptReport& attempt) {
    Emit(QJsonObject{{"event", "attempt"},
                     {"device", Text(attempt.device)},
                     {"attempt", attempt.attempt},
                     {"attempts", attempt.attempts},
                     {"pause_ms", attempt.pauseMs},
                     {"reason", Text(attempt.reason)}});
}

void JsonReporter::Summary(const std::vector<DeviceResult>& results, bool interrupted) {
    QJsonArray devices;
    for (const DeviceResult& result : results) {
        devices.append(QJsonObject{{"device", Text(result.label)},
                                   {"serial_no", Text(PrintableText(result.serialNo))},
                                   {"result", Text(OutcomeName(result.outcome))},
                                   {"reboot", Text(RebootName(result.reboot))},
                                   {"verify", Text(result.verify)},
                                   {"images", ImageList(result.images)},
                                   {"reason", Text(result.reason)},
                                   {"attempts", result.attempts}});
    }
    Emit(QJsonObject{{"event", "summary"}, {"devices", devices}, {"interrupted", interrupted}});
}

// Takes the event by value because it adds the time to its own copy. The text is built before
// locking, so threads wait for each other only during the write.
void JsonReporter::Emit(QJsonObject event) {
    event.insert("time", EventTime());
    // The compact form has no line breaks of its own, and those inside strings are escaped, so the
    // "\n" added below is the only one and readers can split the output by line.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    const std::lock_guard<std::mutex> guard(lock_);
    WriteOutput(out_, line.toStdString() + "\n");
}
