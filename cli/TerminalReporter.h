#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/TerminalSize.h"
#include "cli/UpdateReporter.h"

// On a terminal: the images with their fingerprints, an overall line (devices done of all,
// queued, running, finished, time left) and one live line per running device (slot, phase,
// bar, percent, bytes per second, time left), redrawn in place below the lines that stay
// (each job's end, and the job's last text when it failed), then the summary. The live block
// fits the terminal: each line cut to its width, as many devices as its height allows.
class TerminalReporter : public UpdateReporter {
public:
    explicit TerminalReporter(std::FILE* out) : out_(out) {}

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
    void Notice(const std::string& text) override;
    void QuestionOpened() override;
    void QuestionClosed() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Live {
        std::string slot;
        FwProgress progress;
        Clock::time_point uploadStart{};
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
    size_t devices_ = 0;   // in the plan
    size_t finished_ = 0;  // devices whose batch has ended
    std::optional<TerminalSize> fixedSize_;
};

// "3 of 10 done, about 1:40 left (2 queued, 5 running, 3 finished, 1:10 elapsed)": the time
// left from the pace so far, once a device has finished.
std::string OverallLine(size_t devices, size_t running, size_t finished, double seconds_elapsed);

// "10.0.0.1:6666  ARM   uploading   [#######.............]  35%  18.2 kB/s  0:04 left" for a
// device, fitted into a terminal of columns: host, slot, percent, rate and time left come
// first, the phase next, and the bar takes only what is left (down to none). A time left not
// known reads "-:-- left".
std::string LiveLine(const std::string& device, const std::string& slot, const FwProgress& progress,
                     double seconds_uploading, int32_t columns);
