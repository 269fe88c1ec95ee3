#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/request/CliCommand.h"
#include "io/SIO_ConnectionParams.h"
#include "io/SerialDcb.h"

// The serial line an update runs over (--serial DEVICE [--baud N | --line SETTINGS] [--flow F]):
// its whole setting, on the block the desktop tool's default is built from.
struct SerialLine {
    std::string device;
    SerialDcb dcb = DefaultSerialDcb(SIO_ConnectionParams::kDefaultBaudRate);
    std::string settingsOption = "--baud";  // the option a refusal of the rate names
};

// Puts "115200,8N1" (rate, data bits 5 to 8, parity N, E, O, M or S, stop bits 1 or 2, letters
// in any case) onto the default block. Empty when it is read; else what is wrong, dcb unchanged.
std::string ReadLineSettings(const std::string& text, SerialDcb& dcb);
// "none", "xon" (XON/XOFF) or "rts" (RTS/CTS); nothing for any other text.
std::optional<SerialFlow> ReadFlow(const std::string& text);

// The line --serial names with its --baud or --line and --flow, which the command line has
// read already.
SerialLine SerialLineOf(const CliCommand& command);

// Empty when the line can be used; otherwise the problem, naming the device or the rate.
std::string CheckSerialLine(const SerialLine& line);
// The transport reaches lines by COM number: COM1 is pointed at the device. One line per run.
SIO_ConnectionParams UseSerialLine(const SerialLine& line);
