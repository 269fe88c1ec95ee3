#pragma once

#include <cstdint>
#include <string>

#include "io/SIO_ConnectionParams.h"

// The serial line an update runs over (--serial DEVICE [--baud N]).
struct SerialLine {
    std::string device;
    uint32_t baud = SIO_ConnectionParams::kDefaultBaudRate;
};

// Empty when the line can be used; otherwise the problem, naming the device or the rate.
std::string CheckSerialLine(const SerialLine& line);
// The transport reaches lines by COM number: COM1 is pointed at the device. One line per run.
SIO_ConnectionParams UseSerialLine(const SerialLine& line);
