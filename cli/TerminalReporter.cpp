#include "cli/TerminalReporter.h"

#include "cli/VerifyStep.h"

#include "cli/LineReporter.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kBarCells = 20;
constexpr int32_t kFullPercent = 100;
constexpr double kBytesPerKilobyte = 1000.0;
constexpr int32_t kSecondsPerMinute = 60;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr const char* kCursorUpFormat = "\x1b[%dA";
constexpr const char* kClearToEnd = "\r\x1b[J";

}  // namespace

std::string LiveLine(const std::string& slot, const FwProgress& progress, double seconds_uploading) {
    const int32_t percent =
        progress.totalBytes == 0
            ? 0
            : static_cast<int32_t>(uint64_t{progress.bytesSent} * kFullPercent / progress.totalBytes);
    std::string bar(static_cast<size_t>(kBarCells), '.');
    bar.replace(0, static_cast<size_t>(percent * kBarCells / kFullPercent),
                static_cast<size_t>(percent * kBarCells / kFullPercent), '#');
    char text[160];
    const double rate = seconds_uploading > 0 ? progress.bytesSent / seconds_uploading : 0.0;
    if (rate > 0 && progress.phase == FwPhase::kUploading) {
        const auto left = static_cast<int32_t>((progress.totalBytes - progress.bytesSent) / rate);
        std::snprintf(text, sizeof(text), "%-5s %-11s [%s] %3d%%  %.1f kB/s  %d:%.2d left", slot.c_str(),
                      std::string(PhaseName(progress.phase)).c_str(), bar.c_str(), percent,
                      rate / kBytesPerKilobyte, left / kSecondsPerMinute, left % kSecondsPerMinute);
    } else {
        std::snprintf(text, sizeof(text), "%-5s %-11s [%s] %3d%%", slot.c_str(),
                      std::string(PhaseName(progress.phase)).c_str(), bar.c_str(), percent);
    }
    return text;
}

void TerminalReporter::Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>&) {
    const std::lock_guard<std::mutex> guard(lock_);
    WriteOutput(out_, PlanText(images));
}

void TerminalReporter::JobStarted(const std::string& device, const FwJob& job) {
    const std::lock_guard<std::mutex> guard(lock_);
    live_[device] = Live{std::string(GetSlotName(job.slot)), FwProgress(), Clock::time_point{}, {}};
    Redraw({});
}

void TerminalReporter::JobMessage(const std::string& device, const FwJob&, const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock_);
    live_[device].lastText = PrintableText(text);
}

void TerminalReporter::JobProgress(const std::string& device, const FwJob&, const FwProgress& progress) {
    const std::lock_guard<std::mutex> guard(lock_);
    Live& live = live_[device];
    const bool new_phase = live.progress.phase != progress.phase;
    if (new_phase && progress.phase == FwPhase::kUploading) {
        live.uploadStart = Clock::now();
    }
    live.progress = progress;
    if (new_phase || Clock::now() - lastDraw_ >= kRedrawInterval) {
        Redraw({});
    }
}

void TerminalReporter::JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) {
    const std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> lasting;
    const std::string prefix = device + " " + std::string(GetSlotName(job.slot)) + ": ";
    if (job.succeeded == 0 && !live_[device].lastText.empty()) {
        lasting.push_back(prefix + live_[device].lastText);
    }
    lasting.push_back(prefix + JobEndText(job));
    if (const std::string reason = ReasonLine(outcome); !reason.empty() && job.succeeded == 0) {
        lasting.push_back(prefix + reason);
    }
    live_.erase(device);
    Redraw(lasting);
}

void TerminalReporter::Verified(const std::string& device, const FwJob& job, const VerifyReport& report) {
    const std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> lasting;
    for (const std::string& line : VerifyLines(report)) {
        lasting.push_back(device + " " + std::string(GetSlotName(job.slot)) + ": " + line);
    }
    Redraw(lasting);
}

void TerminalReporter::Summary(const std::vector<DeviceResult>& results, bool interrupted) {
    const std::lock_guard<std::mutex> guard(lock_);
    live_.clear();
    Redraw({});
    WriteOutput(out_, SummaryText(results, interrupted));
}

void TerminalReporter::Notice(const std::string& text) {
    // Standard error shares the terminal: the live block steps aside for the line.
    const std::lock_guard<std::mutex> guard(lock_);
    if (!paused_) {
        WriteOutput(out_, ClearBlock());
    }
    UpdateReporter::Notice(text);
    if (!paused_) {
        Redraw({});
    }
}

void TerminalReporter::QuestionOpened() {
    const std::lock_guard<std::mutex> guard(lock_);
    WriteOutput(out_, ClearBlock());
    paused_ = true;
}

void TerminalReporter::QuestionClosed() {
    const std::lock_guard<std::mutex> guard(lock_);
    paused_ = false;
    std::vector<std::string> held;
    held.swap(held_);
    Redraw(held);
}

std::string TerminalReporter::ClearBlock() {
    std::string text;
    if (drawnLines_ > 0) {
        char up[32];
        std::snprintf(up, sizeof(up), kCursorUpFormat, drawnLines_);
        text = up;
    }
    drawnLines_ = 0;
    return text + kClearToEnd;
}

void TerminalReporter::Redraw(const std::vector<std::string>& lasting) {
    if (paused_) {
        held_.insert(held_.end(), lasting.begin(), lasting.end());
        return;
    }
    std::string text = ClearBlock();
    for (const std::string& line : lasting) {
        text += line + "\n";
    }
    const Clock::time_point now = Clock::now();
    for (const auto& [device, live] : live_) {
        const double seconds = live.progress.phase == FwPhase::kUploading
                                   ? std::chrono::duration<double>(now - live.uploadStart).count()
                                   : 0.0;
        text += device + "  " + LiveLine(live.slot, live.progress, seconds) + "\n";
    }
    drawnLines_ = static_cast<int32_t>(live_.size());
    lastDraw_ = now;
    WriteOutput(out_, text);
}
