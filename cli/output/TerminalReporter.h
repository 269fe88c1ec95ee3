#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/output/TerminalSize.h"
#include "cli/output/UpdateReporter.h"

// On a terminal: the images with their fingerprints, an overall line (devices done of all,
// queued, running, finished, time left) and one live line per running device (slot, phase,
// bar, percent, bytes per second, time left), redrawn in place below the lines that stay
// (each job's end, and the job's last text when it failed), then the summary. The live block
// fits the terminal: each line cut to its width, as many devices as its height allows.
class TerminalReporter : public UpdateReporter {
public:
    explicit TerminalReporter(std::FILE* out);

    // Draws for a terminal of this size from now on instead of asking the terminal (tests).
    void SetTerminalSize(const TerminalSize& size);

    void Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>& devices) override;
    void JobStarted(const std::string& device, const FwJob& job) override;
    void JobMessage(const std::string& device, const FwJob& job, const std::string& text) override;
    void JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) override;
    void JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) override;
    void Verified(const std::string& device, const FwJob& job, const VerifyReport& report) override;
    void Rebooting(const std::string& device, bool told_to_reboot) override;
    void WaveStarted(const WaveReport& wave) override;
    void WaveEnded(const WaveReport& wave) override;
    void Attempt(const AttemptReport& attempt) override;
    void Summary(const std::vector<DeviceResult>& results, bool interrupted) override;
    void Stopping(const std::vector<std::string>& flashing, int32_t flash_timeout_s) override;
    void Notice(const std::string& text) override;
    void QuestionOpened() override;
    void QuestionClosed() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Live {
        int32_t slot = 0;
        FwProgress progress;
        std::string counting;            // the phase of LiveCount the pace was taken for
        Clock::time_point countStart{};  // when that count began
        int64_t doneAtStart = 0;         // and what it stood at then
        std::string lastText;
    };

    // Under lock_: clears the live block, prints the lines that stay, draws the block again.
    void Redraw(const std::vector<std::string>& lasting);
    // The text that moves the cursor back over the live block and clears it.
    std::string ClearBlock();

    std::mutex lock_;
    std::FILE* out_;
    std::map<std::string, Live> live_;  // running devices by label
    int32_t drawnLines_ = 0;
    bool paused_ = false;            // a question holds the terminal
    std::vector<std::string> held_;  // lasting lines that came meanwhile
    Clock::time_point lastDraw_{};
    Clock::time_point start_ = Clock::now();
    size_t devices_ = 0;      // in the plan
    size_t finished_ = 0;     // devices whose batch has ended
    size_t stoppingFor_ = 0;  // after the first Ctrl-C: devices still writing their flash
    std::optional<TerminalSize> fixedSize_;
    const bool colour_;
};

// After the first Ctrl-C: "stopping: waiting for 3 devices writing their flash; Ctrl-C again
// leaves".
std::string StoppingLine(size_t waiting);

// How a job ended, after "device SLOT: ": "update OK (S/N:...)", "update FAILED (S/N:...):
// the plain reason [the job's last text]", or for a cancelled or interrupted job the short
// words the summary's reason begins with ("interrupted while flashing, result unknown").
// colour: OK green, FAILED red, the others yellow.
std::string EndLine(const FwJob& job, const FwJobOutcome& outcome, const std::string& last_text, bool colour);

// "3 of 10 done, about 1:40 left (2 queued, 5 running, 3 finished, 1:10 elapsed)": the time
// left from the pace so far, once a device has finished.
std::string OverallLine(size_t devices, size_t running, size_t finished, double seconds_elapsed);

// What a live line's bar counts: the upload's bytes, or once the device's record says it
// writes (or, FPGA, erases) its flash, the flash's own progress. total 0: nothing known yet.
struct LiveCount {
    std::string phase;  // "uploading", "writing", "erasing", "flashing" (no record yet), ...
    int64_t done = 0;
    int64_t total = 0;
};
LiveCount CountOf(int32_t slot, const FwProgress& progress);

// How long the current count has run and where it began: its rate and time left.
struct LivePace {
    double seconds = 0;
    int64_t doneAtStart = 0;
};

// "10.0.0.1:6666  ARM   uploading   [#######.............]  35%  18.2 kB/s  0:04 left" for a
// device, fitted into a terminal of columns: host, slot, percent, rate and time left come
// first, the phase next, and the bar takes only what is left (down to none). A time left not
// known reads "-:-- left", a percent not known " --%".
std::string LiveLine(const std::string& device, int32_t slot, const FwProgress& progress,
                     const LivePace& pace, int32_t columns);
