/*
 * Turns the command's serial options into a SerialLine, checks it against the system and sets it
 * up for the connection. SerialLineOf merges the options, CheckSerialLine tests the device and its
 * rate, and UseSerialLine stores the device path where the registered LineDevicePath finds it. The
 * path is shared by the whole process, so one serial line is in use at a time.
 */
#include "cli/request/SerialLine.h"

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
constexpr size_t kFrameChars = 3;  // "8N1"

// Set before any job starts and left alone after; the jobs' threads only read it.
std::string& LineDevice() {
    static std::string device;
    return device;
}

// Gives the same path for every port number, so the number in the connection parameters does not
// choose the device.
std::string LineDevicePath(int /*port*/) {
    return LineDevice();
}

}  // namespace

SerialLine SerialLineOf(const CliCommand& command) {
    SerialLine line{command.serialDevice};
    if (command.baud > 0) {
        line.dcb = DefaultSerialDcb(static_cast<uint32_t>(command.baud));
    }
    if (!command.lineSettings.empty()) {
        // Replaces the whole block, so a valid --line wins over the rate set from baud; a refused
        // text leaves the block unchanged.
        ReadLineSettings(command.lineSettings, line.dcb);
        line.settingsOption = "--line";
    }
    // Comes last, because the settings read above would overwrite the flow control. A text
    // ReadFlow does not know, including an empty one, changes nothing.
    if (const std::optional<SerialFlow> flow = ReadFlow(command.flow)) {
        ApplySerialFlow(*flow, line.dcb);
    }
    return line;
}

std::string CheckSerialLine(const SerialLine& line) {
    std::error_code error;
    if (!std::filesystem::exists(line.device, error)) {
        return "serial line not found: " + line.device;
    }
    if (!std::filesystem::is_character_file(line.device, error)) {
        return "not a serial line: " + line.device;
    }
    // A trial conversion that finds an unsupported rate before the device is opened; the result is
    // discarded.
    termios settings{};
    if (!SerialDcbToTermios(line.dcb, settings)) {
        return line.settingsOption + ": " + std::to_string(line.dcb.baud_rate) +
               " is not a rate the serial line supports";
    }
    // A character device that is no terminal (/dev/null, /dev/zero) takes no line settings.
    const int fd = open(line.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK above keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the
    // line from becoming the controlling terminal.
    const bool terminal = fd >= 0 && isatty(fd) == 1;
    // After a failed open isatty is not called, so errno is still the one open set; it is saved
    // before close can change it.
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
    // The path is stored before the source is registered, so a lookup finds it set.
    LineDevice() = line.device;
    SetSerialPathSource(&LineDevicePath);
    SIO_ConnectionParams params(kLinePort, line.dcb.baud_rate);
    // The constructor gets only the rate; data bits, parity, stop bits and flow control come with
    // the whole block.
    params.dcb = line.dcb;
    return params;
}

std::string ReadLineSettings(const std::string& text, SerialDcb& dcb) {
    const size_t comma = text.find(',');
    const std::string rate = text.substr(0, comma);
    const std::string frame = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    const bool digits = !rate.empty() && rate.find_first_not_of("0123456789") == std::string::npos;
    // Without a comma the frame is empty and fails the length test.
    if (!digits || frame.size() != kFrameChars) {
        return "\"" + text + "\" is not RATE,DATA PARITY STOP such as 115200,8N1";
    }
    // The definition text the settings dialog's blocks are built from checks every part.
    const std::string definition = "baud=" + rate + " data=" + frame.substr(0, 1) +
                                   " parity=" + frame.substr(1, 1) + " stop=" + frame.substr(2, 1);
    // For "115200,8N1" the definition is "baud=115200 data=8 parity=N stop=1". It is built into a
    // separate block, so a refusal leaves the caller's dcb as it was.
    SerialDcb built = DefaultSerialDcb(SIO_ConnectionParams::kDefaultBaudRate);
    if (frame[2] == '.' || !BuildSerialDcb(definition, built)) {
        return "\"" + text + "\": data bits 5 to 8, parity N, E, O, M or S, stop bits 1 or 2";
    }
    dcb = built;
    return {};
}

// The match is exact, so "XON" gives no value.
std::optional<SerialFlow> ReadFlow(const std::string& text) {
    if (text == "none") {
        return SerialFlow::kNone;
    }
    if (text == "xon") {
        return SerialFlow::kXonXoff;
    }
    if (text == "rts") {
        return SerialFlow::kHardware;
    }
    return std::nullopt;
}
