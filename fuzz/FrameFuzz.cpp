// Received bytes: the frame assembler cuts them into frames and each is parsed; a message
// taken from the input must also survive BuildFrame and ParseFrame unchanged.
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "io/AutoFrameBuffer.h"
#include "uecp/core/UecpFrame.h"

namespace {

// Counts what the assembler delivers and aborts on a frame that lacks its start or stop byte,
// exceeds the stuffed size or parses to more data than a message may hold.
class ParsingSink : public FrameReader {
public:
    void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* /*from*/) override {
        if (count < 2 || count > Uecp::kMaxStuffedFrame || raw[0] != Uecp::kFrameStart ||
            raw[count - 1] != Uecp::kFrameStop) {
            std::abort();
        }
        const std::unique_ptr<FrameData> frame = ParseFrame(raw, count);
        if (frame == nullptr || frame->Size() > UECPMessage::kMaxLength) {
            std::abort();
        }
        ++frames;
    }
    void OnBrokenFrame() override { ++broken; }

    int32_t frames = 0;
    int32_t broken = 0;
};

// Builds a frame from the bytes, then checks it twice: parsed directly, and fed through an
// assembler.
void CheckRoundTrip(const uint8_t* bytes, size_t size, uint8_t sequence) {
    UECPMessage message;
    // Input beyond the message limit is cut off here, so the copy below stays inside the message.
    message.length = static_cast<int32_t>(size < UECPMessage::kMaxLength ? size : UECPMessage::kMaxLength);
    // Repeats the sequence byte in both halves of the address: 0x12 gives 0x1212.
    message.address = static_cast<uint16_t>(sequence * 257U);
    // An empty message skips the copy, since memcpy must not be given a null pointer even for zero
    // bytes.
    if (message.length > 0) {
        std::memcpy(message.data.data(), bytes, static_cast<size_t>(message.length));
    }
    uint8_t wire[Uecp::kMaxStuffedFrame];
    const int32_t wire_length = BuildFrame(message, sequence, wire);
    const std::unique_ptr<FrameData> frame = ParseFrame(wire, wire_length);
    if (!frame->complete || !frame->crc_ok || frame->sequence != sequence ||
        frame->Size() != message.length ||
        (message.length > 0 &&
         std::memcmp(frame->Data(), message.data.data(), static_cast<size_t>(message.length)) != 0)) {
        std::abort();
    }
    // The assembler hands the built frame over whole, exactly once.
    ParsingSink sink;
    AutoFrameBuffer assembler(&sink);
    assembler.Feed(wire, wire_length);
    if (sink.frames != 1 || sink.broken != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Setting the low bit keeps the piece size from 1 to 255, so the feeding loop always advances;
    // a byte of 4 gives pieces of 5.
    const uint8_t piece = static_cast<uint8_t>(input.TakeByte() | 1U);
    const uint8_t sequence = input.TakeByte();

    ParsingSink sink;
    AutoFrameBuffer assembler(&sink);
    // Arbitrary read sizes, as a socket delivers them.
    for (size_t at = 0; at < input.Size(); at += piece) {
        // The last piece may be shorter: 12 bytes in pieces of 5 are fed as 5, 5 and 2.
        const size_t count = input.Size() - at < piece ? input.Size() - at : piece;
        assembler.Feed(input.Data() + at, static_cast<int32_t>(count));
    }
    // The same payload also goes straight to the parser, with no assembler to find frame limits
    // first; whatever the bytes, a result object must come back.
    const std::unique_ptr<FrameData> whole = ParseFrame(input.Data(), static_cast<int32_t>(input.Size()));
    if (whole == nullptr) {
        std::abort();
    }
    CheckRoundTrip(input.Data(), input.Size(), sequence);
    return 0;
}
