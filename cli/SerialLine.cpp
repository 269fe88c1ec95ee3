#include "cli/SerialLine.h"

#include <termios.h>

#include <filesystem>
#include <system_error>

#include "io/SerialDevicePath.h"
#include "io/SerialTermios.h"

namespace {

constexpr int16_t kLinePort = 1;

// Set before any job starts and left alone after; the jobs' threads only read it.
std::string& LineDevice() {
    static std::string device;
    return device;
}

std::string LineDevicePath(int /*port*/) {
    return LineDevice();
}

}  // namespace

std::string CheckSerialLine(const SerialLine& line) {
    std::error_code error;
    if (!std::filesystem::exists(line.device, error)) {
        return "serial line not found: " + line.device;
    }
    if (!std::filesystem::is_character_file(line.device, error)) {
        return "not a serial line: " + line.device;
    }
    termios settings{};
    if (!SerialDcbToTermios(DefaultSerialDcb(line.baud), settings)) {
        return "--baud: " + std::to_string(line.baud) + " is not a rate the serial line supports";
    }
    return {};
}

SIO_ConnectionParams UseSerialLine(const SerialLine& line) {
    LineDevice() = line.device;
    SetSerialPathSource(&LineDevicePath);
    return SIO_ConnectionParams(kLinePort, line.baud);
}
