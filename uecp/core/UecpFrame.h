#pragma once

#include <cstdint>
#include <memory>

#include "uecp/core/FrameData.h"
#include "uecp/core/UECPMessage.h"

// UECP frame on the wire: FE, ADD(2), SQC, MFL, MSG, CRC(2), FF with the bytes between the
// delimiters stuffed (FD -> FD 00, FE -> FD 01, FF -> FD 02). Multi-byte fields big-endian.
namespace Uecp {

constexpr uint8_t kFrameStart = 0xFE;
constexpr uint8_t kFrameStop = 0xFF;
constexpr uint8_t kStuffEscape = 0xFD;
constexpr int32_t kFrameOverhead = 8;          // STA, ADD, SQC, MFL, CRC, STP
constexpr int32_t kMaxUnstuffedFrame = 263;    // 255 MSG bytes + overhead
constexpr int32_t kMaxStuffedFrame = 524;      // every byte between STA and STP doubled

// A received CRC field holding this value is accepted without computing the CRC; the
// devices and our simulator agree on it.
constexpr uint16_t kWildcardCrc = 0xA55A;

// Message element codes used by the system.
constexpr uint8_t kMecAck = 0x18;
constexpr uint8_t kMecMakerSpecific = 0x2D;

// Maker-specific message layout: MEC, MEL, device type (low byte first), answer flag,
// device-specific flag, function code, then the parameter bytes.
constexpr int32_t kMakerHeaderLength = 7;
constexpr int32_t kMakerMelBase = 5;  // MEL = 5 + parameter bytes
constexpr uint16_t kGenericDeviceType = 0x4B4B;

}  // namespace Uecp

// CRC-16/GENIBUS over the bytes.
uint16_t UecpCrc(const uint8_t* bytes, int32_t length);
bool CrcMatches(const uint8_t* bytes, int32_t length, uint16_t received_crc);

// out must hold Uecp::kMaxStuffedFrame bytes; returns the stuffed length.
int32_t StuffFrame(const uint8_t* frame, int32_t length, uint8_t* out);
// out must hold length bytes; returns the unstuffed length.
int32_t UnstuffFrame(const uint8_t* raw, int32_t length, uint8_t* out);

// out must hold Uecp::kMaxStuffedFrame bytes; returns the stuffed frame's length.
int32_t BuildFrame(const UECPMessage& message, uint8_t sequence, uint8_t* out);
// raw is one delimited frame (FE ... FF) as received.
std::unique_ptr<FrameData> ParseFrame(const uint8_t* raw, int32_t length);
