/*
 * Reads rollout waves such as "1,10%,50%" and turns them into device positions once the number of
 * devices is known. ParseWaves splits the list and hands each part to ParseDeviceShare; WaveEnds
 * later resolves the shares through WaveOf. Counts and percentages stay apart until then.
 */
#include "cli/request/Waves.h"

#include <algorithm>

#include "frontend/NumberText.h"

namespace {

constexpr int32_t kWholePercent = 100;
constexpr int32_t kMaxCount = 1000000;

}  // namespace

size_t DeviceShare::WaveOf(size_t devices) const {
    if (!percent) {
        return std::min(devices, static_cast<size_t>(value));
    }
    // Adding 99 before the division rounds up: 10% of 25 devices is (250 + 99) / 100 = 3, while
    // LimitOf gives 250 / 100 = 2.
    return (devices * static_cast<size_t>(value) + kWholePercent - 1) / kWholePercent;
}

size_t DeviceShare::LimitOf(size_t devices) const {
    return percent ? devices * static_cast<size_t>(value) / kWholePercent : static_cast<size_t>(value);
}

std::string DeviceShare::Text() const {
    return std::to_string(value) + (percent ? "%" : "");
}

std::optional<DeviceShare> ParseDeviceShare(std::string_view text, std::string& error) {
    DeviceShare share;
    share.percent = !text.empty() && text.back() == '%';
    const std::string_view number = share.percent ? text.substr(0, text.size() - 1) : text;
    const std::optional<int32_t> value = ParseDecimalInt32(number);
    const int32_t max = share.percent ? kWholePercent : kMaxCount;
    // A lone "%" leaves number empty and is refused here. Zero passes, since it makes sense as a
    // limit; ParseWaves refuses it for waves.
    if (number.empty() || !value || *value < 0 || *value > max) {
        error = "\"" + std::string(text) + "\" is no count (0 to " + std::to_string(kMaxCount) +
                ") or percentage (0% to 100%)";
        return std::nullopt;
    }
    share.value = *value;
    return share;
}

std::optional<std::vector<DeviceShare>> ParseWaves(std::string_view text, std::string& error) {
    std::vector<DeviceShare> waves;
    // With <= an empty text or a trailing comma still yields one empty part, which is refused:
    // "1," reaches start = 2 = size.
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::optional<DeviceShare> wave = ParseDeviceShare(text.substr(start, comma - start), error);
        if (!wave || wave->value == 0) {
            // The old error text is read before the assignment replaces it, and only if this part
            // failed to parse.
            error = "\"" + std::string(text) + "\": each wave is a count from 1 or a percentage from 1%" +
                    (wave ? std::string() : "; " + error);
            return std::nullopt;
        }
        // Counts and percentages cannot be compared before the fleet is known; within one kind a
        // wave ending before the one before it is a slip of the pen.
        for (const DeviceShare& before : waves) {
            if (before.percent == wave->percent && before.value > wave->value) {
                error = "\"" + std::string(text) + "\": the waves are cumulative, " + wave->Text() +
                        " cannot follow " + before.Text();
                return std::nullopt;
            }
        }
        waves.push_back(*wave);
        start = comma + 1;
    }
    return waves;
}

std::vector<size_t> WaveEnds(const std::vector<DeviceShare>& waves, size_t devices) {
    std::vector<size_t> ends;
    for (const DeviceShare& wave : waves) {
        const size_t end = std::max(wave.WaveOf(devices), ends.empty() ? size_t{0} : ends.back());
        // For 4 devices "1,10%,50%,100%" resolves to 1, 1, 2, 4 and leaves the ends 1, 2, 4.
        if (end > (ends.empty() ? 0 : ends.back())) {
            ends.push_back(end);
        }
    }
    // With no devices the list is still not empty: it holds the single end 0.
    if (ends.empty() || ends.back() < devices) {
        ends.push_back(devices);
    }
    return ends;
}
