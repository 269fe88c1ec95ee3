#include "sim/RecordedDevice.h"

#include <algorithm>
#include <map>
#include <optional>

namespace sim {
namespace {

constexpr int64_t kUsPerMs = 1000;
// A device that hangs up right after a reply is seen by the updater's receive thread while the
// updater already sends its next request: a hang-up this soon after an unanswered request
// belongs behind the reply before it.
constexpr int64_t kHangUpRaceUs = 5000;

// Where the next reply of a connection goes, and when the frame before it came.
struct OpenExchange {
    size_t device = 0;
    size_t exchange = 0;
    int64_t request_us = 0;
    int64_t last_us = 0;
    std::optional<size_t> answered;  // the last exchange of the connection that got a reply
};

}  // namespace

std::vector<RecordedDevice> GroupTrace(const std::vector<TraceLine>& lines) {
    std::vector<RecordedDevice> devices;
    std::map<uint64_t, OpenExchange> open;  // by connection
    for (const TraceLine& line : lines) {
        if (line.event == TraceLine::Event::kDisconnect) {
            const auto found = open.find(line.connection);
            if (found != open.end() && line.peer_closed) {
                const OpenExchange& at = found->second;
                std::vector<RecordedExchange>& exchanges = devices[at.device].exchanges;
                const bool raced = exchanges[at.exchange].replies.empty() && at.answered &&
                                   line.time_us - at.request_us < kHangUpRaceUs;
                exchanges[raced ? *at.answered : at.exchange].then_disconnect = true;
            }
            open.erase(line.connection);
            continue;
        }
        if (line.event != TraceLine::Event::kFrame) {
            continue;
        }
        if (line.sent) {
            auto device = std::find_if(devices.begin(), devices.end(), [&line](const RecordedDevice& known) {
                return known.device == line.device;
            });
            if (device == devices.end()) {
                devices.push_back({line.device, {}});
                device = devices.end() - 1;
            }
            device->exchanges.push_back({line.bytes, {}, false});
            OpenExchange& at = open[line.connection];
            const auto index = static_cast<size_t>(device - devices.begin());
            if (at.device != index) {
                at.answered.reset();  // an exchange of another device: not this one's to close
            }
            at.device = index;
            at.exchange = device->exchanges.size() - 1;
            at.request_us = line.time_us;
            at.last_us = line.time_us;
            continue;
        }
        const auto found = open.find(line.connection);
        if (found == open.end()) {
            continue;
        }
        const int64_t gap_us = std::max<int64_t>(line.time_us - found->second.last_us, 0);
        found->second.last_us = std::max(line.time_us, found->second.last_us);
        found->second.answered = found->second.exchange;
        devices[found->second.device].exchanges[found->second.exchange].replies.push_back(
            {line.bytes, static_cast<int32_t>(std::min<int64_t>(gap_us / kUsPerMs, INT32_MAX))});
    }
    return devices;
}

}  // namespace sim
