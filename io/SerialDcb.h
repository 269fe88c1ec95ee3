#pragma once

#include <cstdint>
#include <string_view>

#include "uecp/core/ByteBuffer.h"

// The 28-byte serial line-settings block. Field order, widths and flag bits follow the
// device control block that stored settings and the settings dialog exchange as hex text,
// so its byte form (little-endian) stays interchangeable with theirs.
struct SerialDcb {
    static constexpr int32_t kBytes = 28;

    // Bits of flags.
    static constexpr uint32_t kFlagBinary = 1u << 0;
    static constexpr uint32_t kFlagParityCheck = 1u << 1;
    static constexpr uint32_t kFlagOutxCtsFlow = 1u << 2;
    static constexpr uint32_t kFlagOutxDsrFlow = 1u << 3;
    static constexpr uint32_t kDtrControlShift = 4;  // two bits
    static constexpr uint32_t kFlagDsrSensitivity = 1u << 6;
    static constexpr uint32_t kFlagTxContinueOnXoff = 1u << 7;
    static constexpr uint32_t kFlagOutX = 1u << 8;
    static constexpr uint32_t kFlagInX = 1u << 9;
    static constexpr uint32_t kFlagErrorChar = 1u << 10;
    static constexpr uint32_t kFlagNull = 1u << 11;
    static constexpr uint32_t kRtsControlShift = 12;  // two bits
    static constexpr uint32_t kFlagAbortOnError = 1u << 14;
    // DtrControl() and RtsControl() values.
    static constexpr uint32_t kControlMask = 3u;
    static constexpr uint32_t kControlDisable = 0u;    // line low while the port is open
    static constexpr uint32_t kControlEnable = 1u;     // line high while the port is open
    static constexpr uint32_t kControlHandshake = 2u;  // line driven by input flow control
    static constexpr uint32_t kControlToggle = 3u;     // RTS only: high while bytes go out

    // parity
    static constexpr uint8_t kParityNone = 0;
    static constexpr uint8_t kParityOdd = 1;
    static constexpr uint8_t kParityEven = 2;
    static constexpr uint8_t kParityMark = 3;
    static constexpr uint8_t kParitySpace = 4;

    // stop_bits
    static constexpr uint8_t kOneStopBit = 0;
    static constexpr uint8_t kOne5StopBits = 1;
    static constexpr uint8_t kTwoStopBits = 2;

    uint32_t length = 0;  // of the block itself, 28 once built
    uint32_t baud_rate = 0;
    uint32_t flags = 0;
    uint16_t reserved = 0;
    uint16_t xon_limit = 0;
    uint16_t xoff_limit = 0;
    uint8_t byte_size = 0;  // data bits
    uint8_t parity = kParityNone;
    uint8_t stop_bits = kOneStopBit;
    uint8_t xon_char = 0;
    uint8_t xoff_char = 0;
    uint8_t error_char = 0;
    uint8_t eof_char = 0;
    uint8_t evt_char = 0;
    uint16_t reserved1 = 0;

    uint32_t DtrControl() const { return (flags >> kDtrControlShift) & kControlMask; }
    uint32_t RtsControl() const { return (flags >> kRtsControlShift) & kControlMask; }

    // The 28 bytes, little-endian; ToBytes().ToHexText() is the block's text form.
    ByteBuffer ToBytes() const;
    // Takes exactly 28 bytes; anything else returns false and leaves the block unchanged.
    bool FromBytes(const ByteBuffer& bytes);

    bool operator==(const SerialDcb& other) const = default;
};

// Applies a definition such as "baud=9600 parity=N data=8 stop=1" (keys and letters in any
// case, in any order) to the block: changes only the settings named, sets binary mode, and
// turns parity checking on exactly when a parity other than N is named. Returns false and
// leaves the block unchanged for an unknown key or value.
bool BuildSerialDcb(std::string_view definition, SerialDcb& dcb);

// The default block for a bit rate: cleared, its length set, then built from
// "baud=<rate> parity=N data=8 stop=1". False when the rate is not accepted (the block then
// stays cleared with only its length set).
bool BuildDefaultSerialDcb(uint32_t baud_rate, SerialDcb& dcb);
SerialDcb DefaultSerialDcb(uint32_t baud_rate);

// Flow control as the settings dialog and the command line offer it.
enum class SerialFlow { kXonXoff = 0, kHardware = 1, kNone = 2 };
// The flow the block sets.
SerialFlow SerialFlowOf(const SerialDcb& dcb);
// Sets that flow and no other; hardware flow is RTS/CTS only (a Linux tty has no DSR/DTR
// handshake). XON/XOFF gets DC1/DC3 when the block has no usable pair of characters yet.
void ApplySerialFlow(SerialFlow flow, SerialDcb& dcb);
