#include "sim/RecordedDevice.h"

#include <algorithm>
#include <map>

namespace sim {
namespace {

constexpr int64_t kUsPerMs = 1000;

// Where the next reply of a connection goes, and when the frame before it came.
struct OpenExchange {
    size_t device = 0;
    size_t exchange = 0;
    int64_t last_us = 0;
};

}  // namespace

std::vector<RecordedDevice> GroupTrace(const std::vector<TraceLine>& lines) {
    std::vector<RecordedDevice> devices;
    std::map<uint64_t, OpenExchange> open;  // by connection
    for (const TraceLine& line : lines) {
        if (line.event == TraceLine::Event::kDisconnect) {
            const auto found = open.find(line.connection);
            if (found != open.end() && line.peer_closed) {
                devices[found->second.device].exchanges[found->second.exchange].then_disconnect = true;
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
            open[line.connection] = {static_cast<size_t>(device - devices.begin()),
                                     device->exchanges.size() - 1, line.time_us};
            continue;
        }
        const auto found = open.find(line.connection);
        if (found == open.end()) {
            continue;
        }
        const int64_t gap_us = std::max<int64_t>(line.time_us - found->second.last_us, 0);
        found->second.last_us = std::max(line.time_us, found->second.last_us);
        devices[found->second.device].exchanges[found->second.exchange].replies.push_back(
            {line.bytes, static_cast<int32_t>(std::min<int64_t>(gap_us / kUsPerMs, INT32_MAX))});
    }
    return devices;
}

}  // namespace sim
