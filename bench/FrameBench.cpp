// Cost of framing one upload chunk compared with merely copying its bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>

#include "uecp/core/UecpFrame.h"

namespace {

constexpr int32_t kMessageBytes = 220;
constexpr uint8_t kFunctionCode = 0x40;

enum Payload : int64_t { kImageBytes = 0, kAllDelimiters = 1 };

// A maker-specific request of 220 bytes: the seven header bytes, then parameter bytes that
// are either random like an image chunk or all FF, the worst case for stuffing.
void FillMakerSpecific(UECPMessage& message, int64_t payload) {
    // The fixed seed makes the random payload repeat from run to run, so that timings of the same
    // build can be compared.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> byte(0, 255);
    message.data[0] = Uecp::kMecMakerSpecific;
    // The length byte does not count the first two bytes of the message: 220 - 2 = 218.
    message.data[Uecp::kMakerOffsetMel] = static_cast<uint8_t>(kMessageBytes - 2);
    // The device type is stored low byte first.
    message.data[Uecp::kMakerOffsetType] = static_cast<uint8_t>(Uecp::kGenericDeviceType & 0xFF);
    message.data[Uecp::kMakerOffsetType + 1] = static_cast<uint8_t>(Uecp::kGenericDeviceType >> 8);
    message.data[Uecp::kMakerOffsetAnswerFlag] = 1;
    message.data[Uecp::kMakerOffsetDeviceSpecific] = 0;
    message.data[Uecp::kMakerOffsetFunction] = kFunctionCode;
    for (int32_t i = Uecp::kMakerHeaderLength; i < kMessageBytes; ++i) {
        message.data[static_cast<size_t>(i)] =
            payload == kAllDelimiters ? Uecp::kFrameStop : static_cast<uint8_t>(byte(random));
    }
    message.length = kMessageBytes;
}

// One iteration builds a frame from the message and parses it back, so the time covers stuffing,
// checksum and unstuffing in both directions. The argument selects the payload.
void BM_BuildAndParseFrame(benchmark::State& state) {
    UECPMessage message;
    FillMakerSpecific(message, state.range(0));
    std::array<uint8_t, Uecp::kMaxStuffedFrame> wire{};
    uint8_t sequence = 0;
    for (auto _ : state) {
        // The 8-bit counter runs from 255 back to 0, so successive frames differ in their sequence
        // byte.
        const int32_t length = BuildFrame(message, sequence++, wire.data());
        auto frame = ParseFrame(wire.data(), length);
        benchmark::DoNotOptimize(frame.get());
        // A frame that comes back damaged or cut short ends the run, since its timing would mean
        // nothing.
        if (!frame->crc_ok || !frame->complete) {
            state.SkipWithError("frame did not survive");
            break;
        }
    }
    // Counts the 220 message bytes and not the longer stuffed frame, so the rates of both payloads
    // and of the plain copy share one scale.
    state.SetBytesProcessed(state.iterations() * kMessageBytes);
    state.SetLabel(state.range(0) == kAllDelimiters ? "all FF" : "image bytes");
}
BENCHMARK(BM_BuildAndParseFrame)->Arg(kImageBytes)->Arg(kAllDelimiters);

void BM_CopyMessageBytes(benchmark::State& state) {
    UECPMessage message;
    FillMakerSpecific(message, kImageBytes);
    std::array<uint8_t, Uecp::kMaxStuffedFrame> copy{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data.data());
        std::memcpy(copy.data(), message.data.data(), kMessageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kMessageBytes);
}
BENCHMARK(BM_CopyMessageBytes);

}  // namespace
