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
constexpr int32_t kFrameOverhead = 8;        // STA, ADD, SQC, MFL, CRC, STP
constexpr int32_t kMaxUnstuffedFrame = 263;  // 255 MSG bytes + overhead
constexpr int32_t kMaxStuffedFrame = 524;    // every byte between STA and STP doubled

// Field offsets in an unstuffed frame; the CRC covers ADD to the end of MSG.
constexpr int32_t kOffsetAddress = 1;
constexpr int32_t kOffsetSequence = 3;
constexpr int32_t kOffsetLength = 4;
constexpr int32_t kOffsetMessage = 5;
constexpr int32_t kTrailerLength = 3;  // CRC high, CRC low and STP close every frame

// A received CRC field holding this value is accepted without computing the CRC; the
// devices and our simulator agree on it.
constexpr uint16_t kWildcardCrc = 0xA55A;

// Message element codes used by the system.
constexpr uint8_t kMecAck = 0x18;
constexpr uint8_t kMecMakerSpecific = 0x2D;

// Acknowledgement message: MEC, code, and one extra byte (not interpreted) after a
// non-zero code; a batch acknowledgement repeats that group once per message element.
constexpr int32_t kAckOffsetCode = 1;
constexpr uint8_t kAckPositive = 0;
constexpr int32_t kAckLength = 2;   // positive acknowledgement
constexpr int32_t kNackLength = 3;  // code followed by the extra byte

// Maker-specific message layout: MEC, MEL, device type (low byte first), answer flag,
// device-specific flag, function code, then the parameter bytes. An answer repeats the
// first seven bytes; its type is read with offset 2 as the high byte.
constexpr int32_t kMakerOffsetMel = 1;
constexpr int32_t kMakerOffsetType = 2;
constexpr int32_t kMakerOffsetAnswerFlag = 4;
constexpr int32_t kMakerOffsetDeviceSpecific = 5;
constexpr int32_t kMakerOffsetFunction = 6;
constexpr int32_t kMakerHeaderLength = 7;
constexpr int32_t kMakerMelBase = 5;  // MEL = 5 + parameter bytes
constexpr uint16_t kGenericDeviceType = 0x4B4B;

}  // namespace Uecp

// CRC-16/GENIBUS over the bytes.
uint16_t UecpCrc(const uint8_t* bytes, int32_t length);
bool CrcMatches(const uint8_t* bytes, int32_t length, uint16_t received_crc);

// out must hold Uecp::kMaxStuffedFrame bytes; returns the stuffed length, or 0 (nothing
// written) for a length outside 1..kMaxUnstuffedFrame.
int32_t StuffFrame(const uint8_t* frame, int32_t length, uint8_t* out);
// out must hold length bytes (unstuffing never grows a frame); returns the unstuffed length.
int32_t UnstuffFrame(const uint8_t* raw, int32_t length, uint8_t* out);

// out must hold Uecp::kMaxStuffedFrame bytes; returns the stuffed frame's length, or 0
// (nothing written) when message.length lies outside 0..UECPMessage::kMaxLength.
int32_t BuildFrame(const UECPMessage& message, uint8_t sequence, uint8_t* out);
// raw is one delimited frame (FE ... FF) as received; never null in the result. Input of
// any length is safe: under 8 or over kMaxStuffedFrame bytes gives an empty frame with
// crc_ok and complete false.
std::unique_ptr<FrameData> ParseFrame(const uint8_t* raw, int32_t length);

// A CRC field value that differs from crc and is not the wildcard: a receiver refuses it.
uint16_t DamagedCrc(uint16_t crc);
// What RewriteFrameCrc puts into the CRC field.
enum class CrcRewrite { kWildcard, kDamaged };
// Copies one stuffed frame (FE ... FF) to out (Uecp::kMaxStuffedFrame bytes) with its CRC
// field rewritten, for peers that test how a receiver treats the field; returns the new
// stuffed length, or 0 (nothing written) for input that is no frame.
int32_t RewriteFrameCrc(const uint8_t* raw, int32_t length, CrcRewrite rewrite, uint8_t* out);
