/*
 * Checks a serial device before a run and then points the transport at it. CheckSerialLine tests
 * the path, the rate and whether the device opens as a terminal, without changing its settings.
 * UseSerialLine stores the path in LineDevice, where LineDevicePath finds it when asked.
 */
#include "cli/SerialLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// The port number is ignored: every port leads to the one stored device.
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
    // Only the success of the conversion counts; the settings themselves are dropped.
    termios settings{};
    if (!SerialDcbToTermios(DefaultSerialDcb(line.baud), settings)) {
        return "--baud: " + std::to_string(line.baud) + " is not a rate the serial line supports";
    }
    // A character device that is no terminal (/dev/null, /dev/zero) takes no line settings.
    const int fd = open(line.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool terminal = fd >= 0 && isatty(fd) == 1;
    // Kept before close can change errno. It is used only when open failed, and then isatty was
    // not called.
    const int open_error = errno;
    if (fd >= 0) {
        close(fd);
    }
    if (fd < 0) {
        return "cannot open the serial line " + line.device + ": " + std::strerror(open_error);
    }
    if (!terminal) {
        return "not a serial line: " + line.device + " is no terminal device";
    }
    return {};
}

SIO_ConnectionParams UseSerialLine(const SerialLine& line) {
    // Stored before the path source is set, so a lookup finds it in place.
    LineDevice() = line.device;
    SetSerialPathSource(&LineDevicePath);
    return SIO_ConnectionParams(kLinePort, line.baud);
}
