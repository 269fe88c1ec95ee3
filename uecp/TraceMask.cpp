/*
 * Replaces device addresses with running labels and blots out serial numbers in traced frames,
 * while the frames still read as protocol traffic. Frame unstuffs the raw bytes, looks up the span
 * of the serial number, overwrites it, renews the CRC and stuffs the result back into the same
 * vector. An answer to a data item read is judged by the request remembered for its connection, so
 * the frames of one connection must be passed in the order they occurred.
 */
#include "uecp/TraceMask.h"

#include <algorithm>
#include <array>

#include "catalog/FunctionNames.h"
#include "uecp/core/BigEndian.h"
#include "uecp/core/UecpFrame.h"
#include "uecp/core/ZelDataLayout.h"

namespace {

constexpr uint32_t kSerialNoItem = 20;
constexpr int32_t kSerialNoBytes = 10;
// The identification answer: device type (2), name (16), firmware (4), then the serial number.
constexpr int32_t kIdentificationSerialOffset = Uecp::kMakerHeaderLength + 2 + 16 + 4;

// The span of the message that holds a serial number, as [begin, end); empty when none.
std::pair<int32_t, int32_t> SerialSpan(const uint8_t* msg, int32_t size, bool answer, bool asked_item) {
    if (size <= Uecp::kMakerHeaderLength || msg[0] != Uecp::kMecMakerSpecific) {
        return {0, 0};
    }
    const uint8_t code = msg[Uecp::kMakerOffsetFunction];
    if (code == CUECP::FunctionCode::kSerialNo) {
        return {Uecp::kMakerHeaderLength, Uecp::kMakerHeaderLength + kSerialNoBytes};
    }
    if (answer && code == CUECP::FunctionCode::kCommonInfo) {
        return {kIdentificationSerialOffset, kIdentificationSerialOffset + kSerialNoBytes};
    }
    // Which item was asked for comes from the remembered request, not from the answer. The length
    // is the answer's own byte: 0 gives an empty span, and an end past the message is cut off by
    // the caller.
    if (answer && asked_item && code == CUECP::FunctionCode::kZelData &&
        size > ZelDataLayout::kAnswerDataOffset) {
        const int32_t length = msg[ZelDataLayout::kAnswerLengthOffset];
        return {ZelDataLayout::kAnswerDataOffset, ZelDataLayout::kAnswerDataOffset + length};
    }
    return {0, 0};
}

bool AsksSerialItem(const uint8_t* msg, int32_t size) {
    return size >= ZelDataLayout::kItemIdOffset + ZelDataLayout::kItemIdBytes &&
           msg[0] == Uecp::kMecMakerSpecific &&
           msg[Uecp::kMakerOffsetFunction] == CUECP::FunctionCode::kZelData &&
           msg[Uecp::kMakerOffsetAnswerFlag] != 0 &&
           Uecp::LoadBe32(msg + ZelDataLayout::kItemIdOffset) == kSerialNoItem;
}

}  // namespace

std::string TraceMask::Label(const std::string& device) {
    const auto found = labels_.find(device);
    if (found != labels_.end()) {
        return found->second;
    }
    // Entries are never removed, so size() + 1 is a number not yet given: two devices get device-1
    // and device-2, and the first one, seen again, gets device-1 from the map.
    std::string label = "device-" + std::to_string(labels_.size() + 1);
    labels_.emplace(device, label);
    return label;
}

void TraceMask::Frame(uint64_t connection, FrameTraceEvent::Direction direction, std::vector<uint8_t>& raw) {
    const auto count = static_cast<int32_t>(raw.size());
    if (count < Uecp::kFrameOverhead || count > Uecp::kMaxStuffedFrame) {
        return;
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> plain{};
    const int32_t length = UnstuffFrame(raw.data(), count, plain.data());
    const int32_t message = plain[Uecp::kOffsetLength];
    if (length != message + Uecp::kFrameOverhead) {
        return;  // no whole frame: nothing can be told apart in it
    }
    uint8_t* msg = plain.data() + Uecp::kOffsetMessage;
    const bool sent = direction == FrameTraceEvent::Direction::kSent;
    if (sent) {
        // Each whole request overwrites the flag, so after a request for something else the data
        // item answers are left unmasked.
        asked_serial_item_[connection] = AsksSerialItem(msg, message);
    }
    const auto [begin, end] = SerialSpan(msg, message, !sent, asked_serial_item_[connection]);
    if (begin >= end) {
        return;
    }
    const int32_t crc_at = Uecp::kOffsetMessage + message;
    const uint16_t received_crc = static_cast<uint16_t>((plain[crc_at] << 8) | plain[crc_at + 1]);
    // The verdict has to be taken before the mask changes the bytes that the CRC covers.
    const bool crc_ok =
        CrcMatches(plain.data() + Uecp::kOffsetAddress, crc_at - Uecp::kOffsetAddress, received_crc);
    std::replace_if(
        msg + begin, msg + std::min(end, message), [](uint8_t byte) { return byte != 0; }, kMaskByte);
    uint16_t crc = UecpCrc(plain.data() + Uecp::kOffsetAddress, crc_at - Uecp::kOffsetAddress);
    if (received_crc == Uecp::kWildcardCrc) {
        crc = Uecp::kWildcardCrc;
    } else if (!crc_ok) {
        crc = DamagedCrc(crc);
    }
    plain[crc_at] = static_cast<uint8_t>(crc >> 8);
    plain[crc_at + 1] = static_cast<uint8_t>(crc);
    // The new CRC bytes may need escaping where the old ones did not, so raw first gets room for
    // the largest frame and is then cut to the length StuffFrame returns.
    raw.resize(Uecp::kMaxStuffedFrame);
    raw.resize(static_cast<size_t>(StuffFrame(plain.data(), length, raw.data())));
}
