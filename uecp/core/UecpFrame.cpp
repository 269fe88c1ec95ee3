#include "uecp/core/UecpFrame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint16_t kCrcInitial = 0xFFFF;
constexpr uint16_t kCrcFinalXor = 0xFFFF;
constexpr uint16_t kCrcPolynomial = 0x1021;

// Table-driven, four bytes per step: the chunk upload runs every byte through the CRC twice
// (build and parse), and one byte per step is bound by the latency of each lookup.
// kCrcTables[k][v] is the CRC register after v followed by k zero bytes, from a zero start.
constexpr int kCrcSlices = 4;
using CrcTables = std::array<std::array<uint16_t, 256>, kCrcSlices>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (size_t v = 0; v < 256; ++v) {
        auto crc = static_cast<uint16_t>(v << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ kCrcPolynomial)
                                      : static_cast<uint16_t>(crc << 1);
        }
        tables[0][v] = crc;
    }
    for (size_t k = 1; k < kCrcSlices; ++k) {
        for (size_t v = 0; v < 256; ++v) {
            const uint16_t previous = tables[k - 1][v];
            tables[k][v] = static_cast<uint16_t>(previous << 8) ^ tables[0][previous >> 8];
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

// A stuffed pair is FD followed by the byte's distance from FD: 00, 01 or 02.
constexpr uint8_t kLastStuffedCode = Uecp::kFrameStop - Uecp::kStuffEscape;

using Uecp::kOffsetAddress;
using Uecp::kOffsetLength;
using Uecp::kOffsetMessage;
using Uecp::kOffsetSequence;
using Uecp::kTrailerLength;

// Flipped in a CRC field to damage it; the other byte as well when that gives the wildcard.
constexpr uint16_t kCrcDamage = 0x00FF;

bool NeedsStuffing(uint8_t byte) {
    return byte >= Uecp::kStuffEscape;
}

}  // namespace

uint16_t UecpCrc(const uint8_t* bytes, int32_t length) {
    uint16_t crc = kCrcInitial;
    int32_t i = 0;
    for (; i + kCrcSlices <= length; i += kCrcSlices) {
        crc = kCrcTables[3][((crc >> 8) ^ bytes[i]) & 0xFF] ^ kCrcTables[2][(crc ^ bytes[i + 1]) & 0xFF] ^
              kCrcTables[1][bytes[i + 2]] ^ kCrcTables[0][bytes[i + 3]];
    }
    for (; i < length; ++i) {
        crc = static_cast<uint16_t>(crc << 8) ^ kCrcTables[0][((crc >> 8) ^ bytes[i]) & 0xFF];
    }
    return crc ^ kCrcFinalXor;
}

// device-fields: frame.crc: the computed CRC or the wildcard, either one.
bool CrcMatches(const uint8_t* bytes, int32_t length, uint16_t received_crc) {
    return received_crc == Uecp::kWildcardCrc || received_crc == UecpCrc(bytes, length);
}

int32_t StuffFrame(const uint8_t* frame, int32_t length, uint8_t* out) {
    // Only lengths that can fit the stuffed buffer; a single byte is its own first and last.
    if (length <= 0 || length > Uecp::kMaxUnstuffedFrame) {
        return 0;
    }
    int32_t written = 0;
    out[written++] = frame[0];
    if (length == 1) {
        return written;
    }
    for (int32_t i = 1; i < length - 1; ++i) {
        const uint8_t byte = frame[i];
        if (NeedsStuffing(byte)) {
            out[written++] = Uecp::kStuffEscape;
            out[written++] = static_cast<uint8_t>(byte - Uecp::kStuffEscape);
        } else {
            out[written++] = byte;
        }
    }
    out[written++] = frame[length - 1];
    return written;
}

int32_t UnstuffFrame(const uint8_t* raw, int32_t length, uint8_t* out) {
    if (length <= 0) {
        return 0;
    }
    int32_t written = 0;
    out[written++] = raw[0];
    if (length == 1) {
        return written;
    }
    const int32_t last = length - 1;
    for (int32_t i = 1; i < last; ++i) {
        const uint8_t byte = raw[i];
        // The pair must lie inside the body: STP is never the second half of a pair.
        // device-fields: frame.delimiters: FD before anything but 00..02 stays as it is.
        if (byte == Uecp::kStuffEscape && i + 1 < last && raw[i + 1] <= kLastStuffedCode) {
            out[written++] = static_cast<uint8_t>(Uecp::kStuffEscape + raw[i + 1]);
            ++i;
        } else {
            out[written++] = byte;
        }
    }
    out[written++] = raw[last];
    return written;
}

int32_t BuildFrame(const UECPMessage& message, uint8_t sequence, uint8_t* out) {
    // A length outside 0..255 cannot be framed (MFL is one byte); refuse it instead of
    // reading past the message or writing past the frame.
    if (message.length < 0 || message.length > UECPMessage::kMaxLength) {
        return 0;
    }
    std::array<uint8_t, Uecp::kMaxUnstuffedFrame> frame;
    const auto length = static_cast<uint8_t>(message.length);
    frame[0] = Uecp::kFrameStart;
    frame[kOffsetAddress] = static_cast<uint8_t>(message.address >> 8);
    frame[kOffsetAddress + 1] = static_cast<uint8_t>(message.address & 0xFF);
    frame[kOffsetSequence] = sequence;
    frame[kOffsetLength] = length;
    std::memcpy(frame.data() + kOffsetMessage, message.data.data(), length);
    const int32_t crc_at = kOffsetMessage + length;
    const uint16_t crc = UecpCrc(frame.data() + kOffsetAddress, crc_at - kOffsetAddress);
    frame[static_cast<size_t>(crc_at)] = static_cast<uint8_t>(crc >> 8);
    frame[static_cast<size_t>(crc_at) + 1] = static_cast<uint8_t>(crc & 0xFF);
    frame[static_cast<size_t>(crc_at) + 2] = Uecp::kFrameStop;
    return StuffFrame(frame.data(), crc_at + kTrailerLength, out);
}

std::unique_ptr<FrameData> ParseFrame(const uint8_t* raw, int32_t length) {
    auto parsed = std::make_unique<FrameData>();
    // Nothing longer than the longest stuffed frame can unstuff to a valid frame, and the
    // unstuffing buffer is sized for that: such input counts as too short to be a frame.
    if (raw == nullptr || length < Uecp::kFrameOverhead || length > Uecp::kMaxStuffedFrame) {
        return parsed;
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> frame;
    const int32_t n = UnstuffFrame(raw, length, frame.data());
    if (n < Uecp::kFrameOverhead) {
        return parsed;
    }
    const uint8_t message_length = frame[kOffsetLength];
    // MSG bytes as far as the frame holds them; Resize leaves the missing ones zero.
    const int32_t present = std::min<int32_t>(message_length, n - kOffsetMessage);
    parsed->Resize(message_length);
    if (present > 0) {
        std::memcpy(parsed->Data(), frame.data() + kOffsetMessage, static_cast<size_t>(present));
    }
    const auto received_crc = static_cast<uint16_t>(frame[static_cast<size_t>(n - kTrailerLength)] << 8 |
                                                    frame[static_cast<size_t>(n - kTrailerLength + 1)]);
    // device-fields: frame.sqc, frame.address: the SQC is kept but compared nowhere; the
    // address is not kept.
    parsed->sequence = frame[kOffsetSequence];
    parsed->crc_ok =
        CrcMatches(frame.data() + kOffsetAddress, n - kTrailerLength - kOffsetAddress, received_crc);
    // device-fields: frame.mfl: a length that disagrees with MFL marks the frame incomplete.
    parsed->complete = n == message_length + Uecp::kFrameOverhead;
    return parsed;
}

uint16_t DamagedCrc(uint16_t crc) {
    const auto damaged = static_cast<uint16_t>(crc ^ kCrcDamage);
    return damaged == Uecp::kWildcardCrc ? static_cast<uint16_t>(damaged ^ (kCrcDamage << 8)) : damaged;
}

int32_t RewriteFrameCrc(const uint8_t* raw, int32_t length, CrcRewrite rewrite, uint8_t* out) {
    if (raw == nullptr || length < Uecp::kFrameOverhead || length > Uecp::kMaxStuffedFrame) {
        return 0;
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> frame;
    const int32_t n = UnstuffFrame(raw, length, frame.data());
    if (n < Uecp::kFrameOverhead) {
        return 0;
    }
    const auto crc_at = static_cast<size_t>(n - kTrailerLength);
    const auto present = static_cast<uint16_t>(frame[crc_at] << 8 | frame[crc_at + 1]);
    const uint16_t field = rewrite == CrcRewrite::kWildcard ? Uecp::kWildcardCrc : DamagedCrc(present);
    frame[crc_at] = static_cast<uint8_t>(field >> 8);
    frame[crc_at + 1] = static_cast<uint8_t>(field & 0xFF);
    return StuffFrame(frame.data(), n, out);
}
