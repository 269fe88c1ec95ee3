// A trace's text, as qdm05-sim --replay reads it: refused with a line number, or read into
// devices whose every recorded request is found again, in order, when it is played.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimDevice.h"
#include "sim/TraceReplay.h"
#include "sim/app/TraceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<sim::TraceLine> lines;
    std::string error;
    if (!sim::ReadTraceText(text, lines, error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    size_t sent = 0;
    size_t received = 0;
    for (const sim::TraceLine& line : lines) {
        if (line.event == sim::TraceLine::Event::kFrame) {
            (line.sent ? sent : received) += 1;
        }
    }
    size_t exchanges = 0;
    size_t replies = 0;
    for (const sim::RecordedDevice& device : sim::GroupTrace(lines)) {
        exchanges += device.exchanges.size();
        sim::TraceReplay replay(device);
        for (const sim::RecordedExchange& exchange : device.exchanges) {
            replies += exchange.replies.size();
            sim::DeviceResponse response;
            const sim::JournalEntry played =
                replay.Play(exchange.request.data(), static_cast<int32_t>(exchange.request.size()), response);
            if (played.event != "replay" || response.frames.size() != exchange.replies.size()) {
                std::abort();
            }
        }
    }
    if (exchanges != sent || replies > received) {
        std::abort();
    }
    return 0;
}
