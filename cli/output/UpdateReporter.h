#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/request/ImageFile.h"
#include "update/FwJob.h"
#include "update/FwObserver.h"
#include "update/FwOutcome.h"

struct VerifyReport;

// How one device's batch ended. kUnknown: left while the device wrote its flash; kSkipped:
// the state file says it already holds these images.
enum class DeviceOutcome { kOk, kFailed, kCancelled, kUnknown, kNotRun, kSkipped };

// Whether a device whose images all went in was told to reboot (message 101 posted) or still
// runs its old firmware until its next reboot (answered no, or --no-reboot).
enum class RebootState { kNone, kRebooted, kPending };

struct DeviceResult {
    std::string label;
    std::string serialNo;  // of the last job that read one; empty before that
    DeviceOutcome outcome = DeviceOutcome::kNotRun;
    std::string images;  // slots updated, or the slot that failed
    std::string reason;  // why the batch stopped short, in plain words; empty when it did not
    double seconds = 0;  // from its first job's start to its last job's end
    RebootState reboot = RebootState::kNone;
    std::string verify{};    // OK or FAILED when --verify ran, kVerifyInterrupted; empty otherwise
    std::string versions{};  // --verify: each image's version before -> after; empty otherwise
    int32_t attempts = 0;    // connections tried for its batch: more than 1 after --retries
};

// A wave of a rollout (--waves, --canary, --max-failed). Counts are of the rollout's devices,
// devices already done before this run (--state) included.
struct WaveReport {
    int32_t wave = 0;  // from 1
    int32_t waves = 0;
    size_t first = 0;  // the wave's devices are the rollout's first..end-1
    size_t end = 0;
    size_t total = 0;
    // Over the run so far: devices updated and failed; and the failure limit.
    int32_t updated = 0;
    int32_t failed = 0;
    std::string limit{};  // "2" or "5%"; empty: none
};

// One attempt to reach a device under --retries: attempt 1 of attempts, after pauseMs and
// the reason the one before could not reach it (both empty for the first).
struct AttemptReport {
    std::string device;
    int32_t attempt = 1;
    int32_t attempts = 1;
    int32_t pauseMs = 0;
    std::string reason{};
};

// The verify of a device whose images all went in was cut short by Ctrl-C: nothing proven,
// nothing failed.
constexpr const char* kVerifyInterrupted = "interrupted";

// What the update tells the person or script watching. Calls come from the device workers
// at any time, so every implementation serialises its output itself and returns soon.
class UpdateReporter {
public:
    virtual ~UpdateReporter() = default;

    virtual void JobStarted(const std::string& device, const FwJob& job) = 0;
    virtual void JobMessage(const std::string& device, const FwJob& job, const std::string& text) = 0;
    virtual void JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) = 0;
    // outcome tells why a job failed; the job's texts stay as they are beside it.
    virtual void JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) = 0;
    // Before the first job: the images every device gets, with their fingerprints.
    virtual void Planned(const std::vector<PlannedImage>& images,
                         const std::vector<std::string>& devices) = 0;
    // --verify: what the device answered after its last job.
    virtual void Verified(const std::string& device, const FwJob& job, const VerifyReport& report) = 0;
    // After a device's last image went in: told_to_reboot when message 101 is posted to it,
    // false when its reboot stays pending.
    virtual void Rebooting(const std::string& device, bool told_to_reboot) = 0;
    // A device's batch has ended, its verify included.
    virtual void DeviceEnded(const DeviceResult& /*result*/) {}
    // A rollout's wave starts (no device of it has started yet) and has ended (every device of
    // it has ended).
    virtual void WaveStarted(const WaveReport& /*wave*/) {}
    virtual void WaveEnded(const WaveReport& /*wave*/) {}
    // --retries: a device's attempt starts.
    virtual void Attempt(const AttemptReport& /*attempt*/) {}
    // A problem of the run beside the jobs (a log line not written), for standard error.
    virtual void Notice(const std::string& text);
    // The first Ctrl-C: every device but these has been stopped; these write their flash and
    // are waited for (at most flash_timeout_s, 0: without limit). One line each, then how to
    // leave at once.
    virtual void Stopping(const std::vector<std::string>& flashing, int32_t flash_timeout_s);
    // The terminal is taken by a question and free again: live output waits meanwhile.
    virtual void QuestionOpened() {}
    virtual void QuestionClosed() {}
    // After every worker has ended.
    virtual void Summary(const std::vector<DeviceResult>& results, bool interrupted) = 0;
};

enum class ReportStyle { kLines, kQuietLines, kTerminal, kJson };

// Writes to standard output.
std::unique_ptr<UpdateReporter> MakeReporter(ReportStyle style);

// Writes and flushes the text unless an earlier write to out failed: once the reader has gone
// (EPIPE from a closed pipe) the output stays silent and the run goes on. False when nothing
// was written.
bool WriteOutput(std::FILE* out, std::string_view text);
// Why a write through WriteOutput failed (the first failure), empty when none did or the
// reader went away (EPIPE): a full disk or a device error loses output without a reader
// having chosen so.
std::string OutputFailure();

// "zel-fwupdate: text" on standard error; colour: in yellow, as a warning.
void WriteNotice(const std::string& text, bool colour);

// "192.168.1.20:6666 writes its flash: keep it powered (waiting at most 900 s)".
std::string FlashingLine(const std::string& device, int32_t flash_timeout_s);

std::string_view PhaseName(FwPhase phase);
std::string_view OutcomeName(DeviceOutcome outcome);
// The result as the summary and the report show it: "OK, rebooted", "OK, reboot pending",
// "OK, reboot pending, not verified (interrupted)", otherwise the outcome's name.
std::string ResultText(const DeviceResult& result);
// "rebooted", "pending" or empty.
std::string_view RebootName(RebootState reboot);
// How a finished job counts for its device: OK, failed, cancelled or (left while the device
// wrote its flash) unknown.
DeviceOutcome OutcomeOf(const FwJob& job, const FwJobOutcome& outcome);
