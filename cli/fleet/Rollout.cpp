/*
 * Turns wave ends, which count devices of the whole rollout, into stage ends, which count devices
 * of this run, and runs the stages in turn. Workers count failures through the device-ended
 * callback, and the one that passes the limit holds the fleet. The loop sees the hold once the
 * stage has returned, builds the reason and leaves. That reason then goes into the result of each
 * device not taken.
 */
#include "cli/fleet/Rollout.h"

#include <algorithm>
#include <atomic>

#include "cli/fleet/FleetUpdate.h"

RolloutPlaces RolloutPlacesOf(const std::vector<DeviceResult>& all, bool with_done) {
    RolloutPlaces places;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].outcome == DeviceOutcome::kNotRun) {
            // With the results done, not run, done, not run, the places are {1, 3} of 4 when
            // with_done, else {0, 1} of 2.
            places.places.push_back(with_done ? i : places.places.size());
        }
    }
    places.total = with_done ? all.size() : places.places.size();
    return places;
}

bool CountsAsFailed(const DeviceResult& result) {
    return result.outcome == DeviceOutcome::kFailed || result.outcome == DeviceOutcome::kUnknown;
}

std::string RunRollout(FleetUpdate& fleet, int32_t parallel, const RolloutOptions& options,
                       const RolloutPlaces& places, std::vector<DeviceResult>& results,
                       UpdateReporter& reporter) {
    if (!options.Staged()) {
        fleet.RunStage(parallel, fleet.DeviceCount(), results);
        return {};
    }
    const DeviceShare limit = options.maxFailed.value_or(DeviceShare{});
    const size_t allowed = limit.LimitOf(places.total);
    std::atomic<int32_t> failed{0};
    std::atomic<int32_t> updated{0};
    fleet.SetDeviceEnded([&](const DeviceResult& result) {
        // Only failures reach the increment. With 2 allowed, the third failure holds the fleet;
        // with 0, the first does.
        if (CountsAsFailed(result) && static_cast<size_t>(++failed) > allowed) {
            fleet.Hold();
        } else if (result.outcome == DeviceOutcome::kOk) {
            ++updated;
        }
    });
    const std::vector<size_t> ends = WaveEnds(options.waves, places.total);
    const std::string limit_text = limit.Text() + (limit.percent ? " = " + std::to_string(allowed) : "");
    std::string why;
    size_t first = 0;
    for (size_t wave = 0; wave < ends.size() && !fleet.Cancelled(); ++wave) {
        // The run's devices in this wave; a wave done before (--state) has none.
        const auto stage_end = static_cast<size_t>(
            std::lower_bound(places.places.begin(), places.places.end(), ends[wave]) - places.places.begin());
        WaveReport report{static_cast<int32_t>(wave + 1), static_cast<int32_t>(ends.size()), first,
                          ends[wave], places.total};
        report.limit = limit_text;
        // stage_end is the number of this run's places below the wave's end: places {1, 3} give 1
        // for an end of 2, and 2 for an end of 4.
        if (stage_end > fleet.Taken()) {
            report.updated = updated;
            report.failed = failed;
            reporter.WaveStarted(report);
            fleet.RunStage(parallel, stage_end, results);
            report.updated = updated;
            report.failed = failed;
            reporter.WaveEnded(report);
        }
        // A hold that comes when every device is already taken stops nothing, so it gives no
        // reason.
        if (fleet.Held() && fleet.Taken() < fleet.DeviceCount()) {
            why = "the rollout stopped at wave " + std::to_string(wave + 1) + " after " +
                  std::to_string(failed.load()) + " of " + std::to_string(places.total) +
                  " devices failed (limit " + limit_text + ")";
            break;
        }
        first = ends[wave];
    }
    // The callback refers to this function's local counters, so it must be gone before they are.
    fleet.SetDeviceEnded(nullptr);
    for (size_t i = fleet.Taken(); i < results.size() && !why.empty(); ++i) {
        results[i].reason = "not started: " + why;
    }
    return why;
}
