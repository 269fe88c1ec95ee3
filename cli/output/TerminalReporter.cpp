/*
 * Keeps a block of live lines at the bottom of a terminal and prints the lasting lines above it.
 * The reporter's events change the shared state under lock_ and hand lasting lines to Redraw,
 * which erases the old block, writes those lines and draws a new block from live_. drawnLines_
 * ties one draw to the next: it is how far ClearBlock climbs, so whatever else writes to the
 * terminal has to clear the block first. An open question pauses the drawing, and lasting lines
 * wait in held_ until it closes. The free functions build the texts and touch no reporter state.
 */
#include "cli/output/TerminalReporter.h"

#include <algorithm>

#include "cli/device/VerifyStep.h"
#include "cli/output/RolloutText.h"

#include "cli/output/LineReporter.h"
#include "cli/output/MorningReport.h"
#include "cli/output/TerminalColour.h"
#include "frontend/FwFailureReason.h"
#include "frontend/FwReasonTexts.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kBarCells = 20;
constexpr int32_t kMinBarCells = 3;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;
constexpr int32_t kFullPercent = 100;
constexpr double kBytesPerKilobyte = 1000.0;
constexpr int32_t kSecondsPerMinute = 60;
// Limits the redraws that progress within one phase causes; other events draw at once.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr const char* kCursorUpFormat = "\x1b[%dA";
// Back to the first column, then erase from there to the end of the screen.
constexpr const char* kClearToEnd = "\r\x1b[J";

}  // namespace

namespace {

// The parts of a live line, each already padded to its column.
struct LiveParts {
    std::string device;
    std::string slot;
    std::string phase;
    std::string percent;
    std::string rate;  // empty while no rate is known
    std::string left;
    int32_t barPercent = 0;
};

LiveParts PartsOf(const std::string& device, int32_t slot, const FwProgress& progress, const LivePace& pace) {
    const LiveCount count = CountOf(slot, progress);
    LiveParts parts;
    parts.device = device;
    char text[64];
    std::snprintf(text, sizeof(text), "%-5s", std::string(GetSlotName(slot)).c_str());
    parts.slot = text;
    // 11 is the length of "reading S/N", the longest phase name, so the columns after it do not
    // shift when the phase changes.
    std::snprintf(text, sizeof(text), "%-11s", count.phase.c_str());
    parts.phase = text;
    const bool known = count.total > 0;
    // Rounded down and clamped: 350 of 1000 gives 35, and a count past its total stays at 100,
    // which LiveLine needs to keep the filled part inside the bar.
    parts.barPercent = known ? static_cast<int32_t>(std::clamp<int64_t>(
                                   count.done * kFullPercent / count.total, 0, kFullPercent))
                             : 0;
    if (known) {
        std::snprintf(text, sizeof(text), "%3d%%", parts.barPercent);
    } else {
        std::snprintf(text, sizeof(text), " --%%");
    }
    parts.percent = text;
    // The average since the count began, not since the job did: from 18000 to 200000 bytes in 10 s
    // is 18200 bytes per second, shown as "18.2 kB/s".
    const double rate =
        pace.seconds > 0 ? static_cast<double>(count.done - pace.doneAtStart) / pace.seconds : 0.0;
    parts.left = "-:-- left";
    // A time left needs a positive rate and a total not yet passed. At 18200 bytes per second,
    // 72800 bytes to go read "0:04 left". Otherwise the unknown text set above stays and no rate
    // is shown.
    if (rate > 0 && known && count.done <= count.total) {
        const auto left = static_cast<int32_t>(static_cast<double>(count.total - count.done) / rate);
        std::snprintf(text, sizeof(text), "%d:%.2d left", left / kSecondsPerMinute, left % kSecondsPerMinute);
        parts.left = text;
        // The flash's own progress gets a time left but no rate.
        if (progress.phase == FwPhase::kUploading) {
            std::snprintf(text, sizeof(text), "%.1f kB/s", rate / kBytesPerKilobyte);
            parts.rate = text;
        }
    }
    return parts;
}

// One cell per character, as FitWidth counts them.
size_t Cells(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx. Leaving them out counts each character
    // once, by its first byte.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & kContinuationMask) != kContinuationBits;
    }));
}

}  // namespace

LiveCount CountOf(int32_t slot, const FwProgress& progress) {
    if (progress.phase != FwPhase::kFlashing) {
        return {std::string(PhaseName(progress.phase)), progress.bytesSent, progress.totalBytes};
    }
    // The flash's own progress, once the device's record says it writes (or erases) its flash;
    // until then the upload is over and nothing of the flash is known yet.
    const FwStatus& status = progress.status;
    if (!progress.hasStatus || status.state != FW_STATE_FLASHING) {
        return {std::string(PhaseName(progress.phase)), 0, 0};
    }
    const FwImageInfo* info = FindImageInfo(slot);
    // For this image the top-level state is the same while erasing and writing; a flag inside
    // flashProgress tells them apart. It has to be masked out of the count, or the bar would jump
    // to full. For other images the value is taken whole.
    const bool erasing = info != nullptr && info->imageId == kFpgaImageId &&
                         (status.flashProgress & FwStatus::kErasingFlag) != 0;
    const uint32_t done = erasing ? status.flashProgress & ~FwStatus::kErasingFlag : status.flashProgress;
    return {erasing ? "erasing" : "writing", done, std::max<int64_t>(status.totalSize, 0)};
}

std::string LiveLine(const std::string& device, int32_t slot, const FwProgress& progress,
                     const LivePace& pace, int32_t columns) {
    LiveParts parts = PartsOf(device, slot, progress, pace);
    // The same limit as in FitWidth, so a line composed to this width is not cut there.
    const size_t width = columns > 1 ? static_cast<size_t>(columns - 1) : 1;
    const auto compose = [&parts](bool phase, int32_t bar_cells) {
        std::string line = parts.device + "  " + parts.slot + " ";
        if (phase) {
            line += parts.phase + " ";
        }
        if (bar_cells > 0) {
            std::string bar(static_cast<size_t>(bar_cells), '.');
            // 35 percent of 20 cells fills 7. As barPercent is at most 100, the filled part never
            // exceeds the bar.
            const auto full = static_cast<size_t>(parts.barPercent * bar_cells / kFullPercent);
            bar.replace(0, full, full, '#');
            line += "[" + bar + "] ";
        }
        line += parts.percent;
        if (!parts.rate.empty()) {
            line += "  " + parts.rate;
        }
        return line + "  " + parts.left;
    };
    // The parts that must stay come first; the bar takes what they leave, then the phase,
    // then the rate give way, and a host name too long for the rest is cut from its start.
    const size_t without_bar = Cells(compose(true, 0));
    // The 3 stands for the two brackets and the space after them. With 60 cells of other text and
    // a width of 79 the bar gets 16 cells; from 74 cells of text on, not even the smallest bar
    // fits and it is left out.
    if (without_bar + kMinBarCells + 3 <= width) {
        return compose(true, std::min(kBarCells, static_cast<int32_t>(width - without_bar - 3)));
    }
    // The first step keeps the phase, the second drops it; the rate is still there in both.
    for (int step = 0; step < 2; ++step) {
        if (const std::string line = compose(step == 0, 0); Cells(line) <= width) {
            return line;
        }
    }
    parts.rate.clear();
    std::string line = compose(false, 0);
    // Cuts the excess plus two characters for the dots: a line of 50 cells for a width of 39 loses
    // 13 from the front of the name and gains "..", which makes 39. A name too short to give that
    // much is left whole, and FitWidth cuts the end of the line instead.
    if (const size_t cells = Cells(line); cells > width && parts.device.size() > cells - width + 2) {
        parts.device = ".." + parts.device.substr(cells - width + 2);
        line = compose(false, 0);
    }
    return FitWidth(line, columns);
}

std::string StoppingLine(size_t waiting) {
    return "stopping: waiting for " + std::to_string(waiting) + (waiting == 1 ? " device" : " devices") +
           " writing their flash; Ctrl-C again leaves";
}

std::string EndLine(const FwJob& job, const FwJobOutcome& outcome, const std::string& last_text,
                    bool colour) {
    const std::string serial_no = " (" + SerialNoText(std::string(job.SerialNo())) + ")";
    switch (OutcomeOf(job, outcome)) {
        case DeviceOutcome::kOk:
            return Painted("update OK", Paint::kGreen, colour) + serial_no;
        case DeviceOutcome::kCancelled:
            // Said as the summary says it, in one short line (the summary has the whole
            // reason); the job's own last text (the cancel's code) would call it a failure.
            return Painted(FindReasonText("CAUSE_CANCELLED", kReasonLanguage), Paint::kYellow, colour);
        case DeviceOutcome::kUnknown:
            return Painted(FindReasonText("CAUSE_FLASH_INTERRUPTED", kReasonLanguage), Paint::kYellow,
                           colour);
        default:
            break;
    }
    // The plain reason first, the job's own last text (its code) after it in brackets.
    const std::string reason = FailureReason(outcome, kReasonLanguage);
    // Only the verdict is painted; the serial number, reason and code stay in the terminal's own
    // colour.
    std::string line = Painted("update FAILED", Paint::kRed, colour) + serial_no;
    if (!reason.empty()) {
        line += ": " + reason;
    }
    return last_text.empty() ? line : line + " [" + last_text + "]";
}

std::string OverallLine(size_t devices, size_t running, size_t finished, double seconds_elapsed) {
    // The min keeps the unsigned subtraction from wrapping should running and finished together
    // exceed the plan; queued is then 0.
    const size_t queued = devices - std::min(devices, running + finished);
    std::string line = std::to_string(finished) + " of " + std::to_string(devices) + " done";
    // The run's time per finished device, times the devices not finished: 3 of 10 after 60 s gives
    // 60 / 3 * 7 = 140 s, "2:20". Devices running side by side are thereby accounted for. With
    // none finished there is no pace to go by.
    if (finished > 0 && finished < devices) {
        const double left =
            seconds_elapsed / static_cast<double>(finished) * static_cast<double>(devices - finished);
        line += ", about " + DurationText(left) + " left";
    }
    // The counts come after the time left, so a narrow terminal cuts them first.
    return line + " (" + std::to_string(queued) + " queued, " + std::to_string(running) + " running, " +
           std::to_string(finished) + " finished, " + DurationText(seconds_elapsed) + " elapsed)";
}

// Colour is decided once, for this stream; the size is asked again at each draw.
TerminalReporter::TerminalReporter(std::FILE* out) : out_(out), colour_(ColourWanted(out)) {}

void TerminalReporter::SetTerminalSize(const TerminalSize& size) {
    const std::lock_guard<std::mutex> guard(lock_);
    fixedSize_ = size;
}

void TerminalReporter::Planned(const std::vector<PlannedImage>& images,
                               const std::vector<std::string>& devices) {
    const std::lock_guard<std::mutex> guard(lock_);
    // A count above 0 is what makes Redraw show the overall line, and start_ is where its elapsed
    // time begins. The plan itself is written without clearing a block, so this call has to come
    // before the first draw.
    devices_ = devices.size();
    start_ = Clock::now();
    WriteOutput(out_, PlanText(images));
}

void TerminalReporter::JobStarted(const std::string& device, const FwJob& job) {
    const std::lock_guard<std::mutex> guard(lock_);
    // Replaces the whole entry, so a device's next image starts without the progress, pace or last
    // text of the one before.
    live_[device] = Live{job.slot, FwProgress(), {}, Clock::now(), 0, {}};
    Redraw({});
}

void TerminalReporter::JobMessage(const std::string& device, const FwJob&, const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock_);
    // Only kept here; JobEnded shows it if the job failed.
    live_[device].lastText = PrintableText(text);
}

void TerminalReporter::JobProgress(const std::string& device, const FwJob&, const FwProgress& progress) {
    const std::lock_guard<std::mutex> guard(lock_);
    Live& live = live_[device];
    // Has to be compared before live.progress is overwritten below.
    const bool new_phase = live.progress.phase != progress.phase;
    // The pace counts from the moment the count began: the upload's start, the first record
    // of the flash's writing (or erasing).
    const LiveCount count = CountOf(live.slot, progress);
    // Empty while no total is known. The pace therefore starts afresh when a first total arrives,
    // and again when "erasing" turns into "writing", so time spent waiting does not lower the
    // rate.
    const std::string counting = count.total > 0 ? count.phase : std::string();
    if (counting != live.counting) {
        live.counting = counting;
        live.countStart = Clock::now();
        live.doneAtStart = count.done;
    }
    live.progress = progress;
    // A new phase shows at once; further progress in the same phase waits for the interval.
    // Skipped draws lose nothing, as the state is already stored.
    if (new_phase || Clock::now() - lastDraw_ >= kRedrawInterval) {
        Redraw({});
    }
}

void TerminalReporter::JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) {
    const std::lock_guard<std::mutex> guard(lock_);
    const std::string prefix = device + " " + std::string(GetSlotName(job.slot)) + ": ";
    // Built before the erase below, which drops lastText along with the entry.
    const std::vector<std::string> lasting = {prefix +
                                              EndLine(job, outcome, live_[device].lastText, colour_)};
    live_.erase(device);
    // A device's batch ends with its first failure or its last image.
    finished_ += job.succeeded == 0 || job.isLastSlot != 0 ? 1 : 0;
    Redraw(lasting);
}

void TerminalReporter::Verified(const std::string& device, const FwJob&, const VerifyReport& report) {
    const std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> lasting;
    for (const std::string& line : VerifyLines(report)) {
        lasting.push_back(device + ": " + line);
    }
    Redraw(lasting);
}

void TerminalReporter::Rebooting(const std::string& device, bool told_to_reboot) {
    // A device that was not told to reboot gets no line.
    if (told_to_reboot) {
        const std::lock_guard<std::mutex> guard(lock_);
        Redraw({RebootingLine(device)});
    }
}

void TerminalReporter::WaveStarted(const WaveReport& wave) {
    const std::lock_guard<std::mutex> guard(lock_);
    Redraw({WaveStartLine(wave)});
}

void TerminalReporter::WaveEnded(const WaveReport& wave) {
    const std::lock_guard<std::mutex> guard(lock_);
    Redraw({WaveEndLine(wave)});
}

void TerminalReporter::Attempt(const AttemptReport& attempt) {
    if (const std::string line = AttemptLine(attempt); !line.empty()) {
        const std::lock_guard<std::mutex> guard(lock_);
        Redraw({line});
    }
}

void TerminalReporter::Summary(const std::vector<DeviceResult>& results, bool) {
    const std::lock_guard<std::mutex> guard(lock_);
    // With no live devices and no overall line, Redraw only erases the old block, and the summary
    // starts where it stood.
    live_.clear();
    devices_ = 0;  // the summary follows: no overall line stays above it
    Redraw({});
    WriteOutput(out_, SummaryText(results, colour_));
}

void TerminalReporter::Stopping(const std::vector<std::string>& flashing, int32_t flash_timeout_s) {
    const std::lock_guard<std::mutex> guard(lock_);
    // From now on Redraw puts the stopping line in place of the overall line.
    stoppingFor_ = flashing.size();
    std::vector<std::string> lasting;
    for (const std::string& device : flashing) {
        lasting.push_back(Painted(FlashingLine(device, flash_timeout_s), Paint::kYellow, colour_));
    }
    Redraw(lasting);
}

void TerminalReporter::Notice(const std::string& text) {
    // Standard error shares the terminal: the live block steps aside for the line.
    const std::lock_guard<std::mutex> guard(lock_);
    // While a question is open the block is already gone, and clearing would wipe the line the
    // cursor is on, so the notice is written as it is.
    if (!paused_) {
        WriteOutput(out_, ClearBlock());
    }
    // The line goes to standard error, which may be redirected separately, so both streams have to
    // allow colour.
    WriteNotice(text, colour_ && ColourWanted(stderr));
    if (!paused_) {
        Redraw({});
    }
}

void TerminalReporter::QuestionOpened() {
    const std::lock_guard<std::mutex> guard(lock_);
    // The block has to go before the question is asked, or the question would be written below it
    // and the next climb would miss. The lock is not held while waiting for the answer, so jobs go
    // on reporting.
    WriteOutput(out_, ClearBlock());
    paused_ = true;
}

void TerminalReporter::QuestionClosed() {
    const std::lock_guard<std::mutex> guard(lock_);
    // Cleared before Redraw, which would otherwise put the lines straight back into held_.
    paused_ = false;
    std::vector<std::string> held;
    // Takes the lines out, so a later question starts with an empty list.
    held.swap(held_);
    Redraw(held);
}

std::string TerminalReporter::ClearBlock() {
    std::string text;
    // Terminals treat a climb of 0 as 1, so the sequence is left out when nothing is drawn; it
    // would erase a lasting line.
    if (drawnLines_ > 0) {
        char up[32];
        std::snprintf(up, sizeof(up), kCursorUpFormat, drawnLines_);
        text = up;
    }
    // The returned text has to be written, as the block now counts as gone and a second call
    // climbs no further.
    drawnLines_ = 0;
    return text + kClearToEnd;
}

void TerminalReporter::Redraw(const std::vector<std::string>& lasting) {
    if (paused_) {
        held_.insert(held_.end(), lasting.begin(), lasting.end());
        return;
    }
    // Clearing, lasting lines and new block are gathered into a single write, so the screen is not
    // seen half drawn.
    std::string text = ClearBlock();
    for (const std::string& line : lasting) {
        text += line + "\n";
    }
    const Clock::time_point now = Clock::now();
    // Asked at each draw, so the block follows a resized window.
    const TerminalSize size = fixedSize_ ? *fixedSize_ : SizeOfTerminal(out_);
    std::vector<std::string> block;
    if (devices_ > 0 && stoppingFor_ > 0) {
        // The devices not writing their flash leave the block as they stop.
        block.push_back(StoppingLine(std::min(stoppingFor_, live_.size())));
    } else if (devices_ > 0) {
        block.push_back(OverallLine(devices_, live_.size(), finished_,
                                    std::chrono::duration<double>(now - start_).count()));
    }
    // The block leaves a row for the cursor and one of the lines that stay in view.
    const size_t rows = static_cast<size_t>(std::max(size.rows - 2, 1));
    size_t shown = 0;
    for (const auto& [device, live] : live_) {
        const size_t not_shown = live_.size() - shown++;
        // The last row is kept for the rest, unless the rest is one device, which then gets its
        // own line. With 24 rows the block has 22: the overall line, 20 devices and, for 30
        // running, "... and 10 more running".
        if (block.size() + 1 == rows && not_shown > 1) {
            block.push_back("... and " + std::to_string(not_shown) + " more running");
            break;
        }
        // Zero seconds while nothing is being counted makes LiveLine show no rate and no time
        // left.
        const LivePace pace{
            live.counting.empty() ? 0.0 : std::chrono::duration<double>(now - live.countStart).count(),
            live.doneAtStart};
        block.push_back(LiveLine(device, live.slot, live.progress, pace, size.columns));
    }
    for (const std::string& line : block) {
        // Cut so that each line takes one row; ClearBlock relies on lines and rows being equal.
        text += FitWidth(line, size.columns) + "\n";
    }
    // Only the block is counted. The lasting lines above it are not climbed over and so stay.
    drawnLines_ = static_cast<int32_t>(block.size());
    lastDraw_ = now;
    WriteOutput(out_, text);
}
