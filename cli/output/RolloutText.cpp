/*
 * Turns the reports of a staged rollout into single text lines without a line end, keeping no
 * state between calls.
 */
#include "cli/output/RolloutText.h"

namespace {

constexpr int32_t kMsPerSecond = 1000;

std::string WaveName(const WaveReport& wave) {
    return "wave " + std::to_string(wave.wave) + " of " + std::to_string(wave.waves);
}

}  // namespace

std::string WaveStartLine(const WaveReport& wave) {
    // first counts from 0 and end is one past the last, so first 1 and end 4 read "devices 2 to
    // 4".
    return WaveName(wave) + ": devices " + std::to_string(wave.first + 1) + " to " +
           std::to_string(wave.end) + " of " + std::to_string(wave.total);
}

std::string WaveEndLine(const WaveReport& wave) {
    return WaveName(wave) + " ended: " + std::to_string(wave.updated) + " updated, " +
           std::to_string(wave.failed) + " failed so far (limit " + wave.limit + ")";
}

std::string AttemptLine(const AttemptReport& attempt) {
    if (attempt.attempt <= 1) {
        return {};
    }
    // Rounded down, so 5900 ms reads "5 s". A pause of 500 ms would come to 0 and is given in ms
    // instead; no pause at all reads "0 s".
    const int32_t seconds = attempt.pauseMs / kMsPerSecond;
    return attempt.device + ": attempt " + std::to_string(attempt.attempt) + " of " +
           std::to_string(attempt.attempts) + " after " +
           (seconds > 0 || attempt.pauseMs == 0 ? std::to_string(seconds) + " s"
                                                : std::to_string(attempt.pauseMs) + " ms") +
           (attempt.reason.empty() ? "" : " (the one before: " + attempt.reason + ")");
}
