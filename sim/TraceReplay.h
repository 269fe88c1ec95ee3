#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "sim/Journal.h"
#include "sim/RecordedDevice.h"

namespace sim {

struct DeviceResponse;

// The kind a replay matches requests by: the function and whether it reads or writes, and for
// the data channel's functions the item or message number ("ZEL_DATA get 2000003"); for
// other messages their MEC ("MEC 0x18"). Chunks differ only in their offset, so every chunk is
// of one kind.
std::string RequestKind(const uint8_t* raw, int32_t length);

// Plays one recorded device: each request takes the next recorded exchange of its kind, in
// the order of the trace, and is answered with that exchange's frames, delays and hang-up
// instead of the model's. A request the trace holds nothing more for keeps the model's answer.
class TraceReplay {
public:
    explicit TraceReplay(RecordedDevice device);

    // Replaces the model's response where the trace has the answer; the journal entry tells which.
    JournalEntry Play(const uint8_t* raw, int32_t length, DeviceResponse& response);

private:
    RecordedDevice device_;
    std::map<std::string, std::deque<const RecordedExchange*>> waiting_;  // by kind, in trace order
};

}  // namespace sim
