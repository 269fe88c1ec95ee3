#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One line of a trace (docs/traces.md) as far as a replay needs it.
struct TraceLine {
    enum class Event { kConnect, kFrame, kDisconnect, kTimeout, kCancel };

    Event event = Event::kFrame;
    int64_t time_us = 0;
    uint64_t connection = 0;
    std::string device;
    bool sent = false;           // frames: the updater sent it, else the device did
    std::vector<uint8_t> bytes;  // frames: as on the wire
    bool peer_closed = false;    // disconnect: the device ended the connection
};

// A frame the device sent, delay_ms after the request or the frame before it.
struct RecordedFrame {
    std::vector<uint8_t> bytes;
    int32_t delay_ms = 0;
};

// One request of the updater and everything the device sent until the next request on that
// connection.
struct RecordedExchange {
    std::vector<uint8_t> request;
    std::vector<RecordedFrame> replies;
    bool then_disconnect = false;  // the device ended the connection after its replies
};

// What one device of a trace was asked and answered, over all its connections, in order.
struct RecordedDevice {
    std::string device;
    std::vector<RecordedExchange> exchanges;
};

// The trace's devices in the order they first appear. Frames a device sent before any request
// of its connection belong to no exchange and are left out.
std::vector<RecordedDevice> GroupTrace(const std::vector<TraceLine>& lines);

}  // namespace sim
