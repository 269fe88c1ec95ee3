#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/SerialDcb.h"

// The line settings of one serial port as the 28-byte block the serial transport opens a
// port with, plus its default and its text form. The dialog that edits them is ShowDialog
// (tools/dialogs/SerialPortSettingsDialog.h).
class SerialPortSettings {
public:
    static constexpr uint32_t kDefaultBaudRate = 9600;
    static constexpr size_t kTextChars = SerialDcb::kBytes * 3 - 1;  // "1C,00,...": 83

    SerialPortSettings() { SetDefault(kDefaultBaudRate); }

    // Clears the block and builds it from "baud=<rate> parity=N data=8 stop=1"; false when
    // the rate is not accepted (the block is then cleared with only its length set).
    bool SetDefault(uint32_t baud_rate);
    // Two upper-case hex digits per byte, separated by ",".
    std::string ToText() const;
    // Only a text of exactly 28 byte pairs (digits in either case) replaces the block.
    bool FromText(std::string_view text);

    SerialDcb dcb;
};
