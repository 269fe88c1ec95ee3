/*
 * Keeps a block of live lines at the bottom of a terminal, below the lines that stay. The event
 * methods take lock_, update live_ and the counters, and pass lasting lines to Redraw, which
 * clears the old block, writes those lines and draws the block again as one text. drawnLines_ ties
 * one draw to the next: it tells ClearBlock how far the cursor must go up. While a question holds
 * the terminal, Redraw only collects lasting lines in held_, and QuestionClosed prints them.
 */
#include "cli/TerminalReporter.h"

#include <algorithm>

#include "cli/VerifyStep.h"

#include "cli/LineReporter.h"
#include "cli/MorningReport.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kBarCells = 20;
constexpr int32_t kFullPercent = 100;
constexpr double kBytesPerKilobyte = 1000.0;
constexpr int32_t kSecondsPerMinute = 60;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// The number is the count of lines to go up. Terminals commonly treat 0 as 1, so ClearBlock leaves
// this out when no block is drawn.
constexpr const char* kCursorUpFormat = "\x1b[%dA";
constexpr const char* kClearToEnd = "\r\x1b[J";

}  // namespace

std::string LiveLine(const std::string& slot, const FwProgress& progress, double seconds_uploading) {
    // An unknown total of 0 reads as 0 percent instead of dividing by zero. The product is formed
    // in 64 bits so that a large image cannot wrap it.
    const int32_t percent =
        progress.totalBytes == 0
            ? 0
            : static_cast<int32_t>(uint64_t{progress.bytesSent} * kFullPercent / progress.totalBytes);
    std::string bar(static_cast<size_t>(kBarCells), '.');
    // The division rounds down: 35 percent gives 35 * 20 / 100 = 7 cells. As many dots go as marks
    // come, so the bar keeps its width.
    bar.replace(0, static_cast<size_t>(percent * kBarCells / kFullPercent),
                static_cast<size_t>(percent * kBarCells / kFullPercent), '#');
    char text[160];
    // This is the average over the whole upload. With no time passed it is 0, and the line then
    // leaves out rate and time left.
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

std::string OverallLine(size_t devices, size_t running, size_t finished, double seconds_elapsed) {
    // A device between two images is in neither count, so it shows as queued for that moment. The
    // min keeps the unsigned subtraction from wrapping below zero.
    const size_t queued = devices - std::min(devices, running + finished);
    std::string line = std::to_string(finished) + " of " + std::to_string(devices) + " done";
    if (finished > 0 && finished < devices) {
        // Wall time per finished device already includes the effect of parallel work. With 3 of 10
        // done after 60 s: 60 / 3 * 7 = 140 s left.
        const double left =
            seconds_elapsed / static_cast<double>(finished) * static_cast<double>(devices - finished);
        line += ", about " + DurationText(left) + " left";
    }
    // The counts come after the time left, so a narrow terminal cuts them first.
    return line + " (" + std::to_string(queued) + " queued, " + std::to_string(running) + " running, " +
           std::to_string(finished) + " finished, " + DurationText(seconds_elapsed) + " elapsed)";
}

void TerminalReporter::SetTerminalSize(const TerminalSize& size) {
    const std::lock_guard<std::mutex> guard(lock_);
    fixedSize_ = size;
}

void TerminalReporter::Planned(const std::vector<PlannedImage>& images,
                               const std::vector<std::string>& devices) {
    const std::lock_guard<std::mutex> guard(lock_);
    devices_ = devices.size();
    // Restarts the clock set at construction, so elapsed time and pace count from the plan.
    start_ = Clock::now();
    WriteOutput(out_, PlanText(images));
}

void TerminalReporter::JobStarted(const std::string& device, const FwJob& job) {
    const std::lock_guard<std::mutex> guard(lock_);
    // Replaces what an earlier job of this device left, so its last text cannot be shown for this
    // one.
    live_[device] = Live{std::string(GetSlotName(job.slot)), FwProgress(), Clock::time_point{}, {}};
    Redraw({});
}

void TerminalReporter::JobMessage(const std::string& device, const FwJob&, const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock_);
    // Only stored, without a redraw: JobEnded prints it if the job fails.
    live_[device].lastText = PrintableText(text);
}

void TerminalReporter::JobProgress(const std::string& device, const FwJob&, const FwProgress& progress) {
    const std::lock_guard<std::mutex> guard(lock_);
    Live& live = live_[device];
    // Must be compared before live.progress is overwritten below. Stamping the upload start on
    // this change keeps the time of earlier phases out of the rate.
    const bool new_phase = live.progress.phase != progress.phase;
    if (new_phase && progress.phase == FwPhase::kUploading) {
        live.uploadStart = Clock::now();
    }
    live.progress = progress;
    // A phase change draws at once, other progress at most every 200 ms. lastDraw_ is shared by
    // the devices, as each draw shows the latest state of them all.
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
    // Comes after the last text is read and before Redraw, so the ended job no longer has a live
    // line.
    live_.erase(device);
    // A device's batch ends with its first failure or its last image.
    finished_ += job.succeeded == 0 || job.isLastSlot != 0 ? 1 : 0;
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
    // With no live devices and a device count of 0 the new block is empty, so Redraw just removes
    // the old one.
    live_.clear();
    devices_ = 0;  // the summary follows: no overall line stays above it
    Redraw({});
    WriteOutput(out_, SummaryText(results, interrupted));
}

void TerminalReporter::Notice(const std::string& text) {
    // Standard error shares the terminal: the live block steps aside for the line.
    const std::lock_guard<std::mutex> guard(lock_);
    // While paused the block is already cleared, so the notice goes out at once instead of waiting
    // in held_.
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
    // Events go on updating live_ from here on; only the drawing stops.
    paused_ = true;
}

void TerminalReporter::QuestionClosed() {
    const std::lock_guard<std::mutex> guard(lock_);
    // Must be reset before Redraw, which would otherwise put the lines back into held_.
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
    // The caller must write the returned text, since the block counts as gone from here on.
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
    // Asked at each draw, so the block follows a window that is resized.
    const TerminalSize size = fixedSize_ ? *fixedSize_ : SizeOfTerminal(out_);
    std::vector<std::string> block;
    if (devices_ > 0) {
        block.push_back(OverallLine(devices_, live_.size(), finished_,
                                    std::chrono::duration<double>(now - start_).count()));
    }
    // The block leaves a row for the cursor and one of the lines that stay in view.
    const size_t rows = static_cast<size_t>(std::max(size.rows - 2, 1));
    size_t shown = 0;
    for (const auto& [device, live] : live_) {
        // Counts this device and those after it. With 24 rows the block holds 22 lines: for 30
        // devices that is the overall line, 20 devices and "... and 10 more running". A single
        // remaining device takes the last row itself.
        const size_t not_shown = live_.size() - shown++;
        if (block.size() + 1 == rows && not_shown > 1) {
            block.push_back("... and " + std::to_string(not_shown) + " more running");
            break;
        }
        const double seconds = live.progress.phase == FwPhase::kUploading
                                   ? std::chrono::duration<double>(now - live.uploadStart).count()
                                   : 0.0;
        block.push_back(device + "  " + LiveLine(live.slot, live.progress, seconds));
    }
    for (const std::string& line : block) {
        // A line that wrapped would fill two rows but count as one, and the next clear would stop
        // too low.
        text += FitWidth(line, size.columns) + "\n";
    }
    // Lasting lines are not counted, so the next clear leaves them standing.
    drawnLines_ = static_cast<int32_t>(block.size());
    lastDraw_ = now;
    WriteOutput(out_, text);
}
