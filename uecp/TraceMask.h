#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uecp/FrameTrace.h"

// Takes out of a trace what names a customer's device, so the trace may leave the site: each
// device's address becomes "device-N" (numbered as the devices first appear) and the serial
// number in the frames that carry one (the identification, the serial number function and
// data item 20) becomes X's of the same length. A masked frame keeps its length and the
// verdict of its CRC: a good CRC is computed anew, a bad one stays bad.
class TraceMask {
public:
    static constexpr uint8_t kMaskByte = 'X';

    std::string Label(const std::string& device);
    // raw is one stuffed frame (STA to STP); it is rewritten in place when it names a serial number.
    void Frame(uint64_t connection, FrameTraceEvent::Direction direction, std::vector<uint8_t>& raw);

private:
    std::map<std::string, std::string> labels_;
    std::map<uint64_t, bool> asked_serial_item_;  // per connection: the last request read data item 20
};
