#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/LinkFailure.h"
#include "uecp/core/ResultCode.h"

// The command line's language for the reasons.
constexpr std::string_view kReasonLanguage = "en";

namespace CUECP {
class MessageHandler;
}

// One image's firmware version as the device reports it.
struct ImageVersion {
    std::string image;  // the version function's name of it: "ARM", "DSP", "MIB", "BIOS", "FPGA"
    uint32_t raw = 0;
};

// What a device tells about itself: identification, serial number, firmware versions and how
// long it has been running. Texts come from the device and are not yet made printable.
struct DeviceReading {
    ResultCode result = Result::kOk;  // of the call that failed; kOk when all were read
    LinkFailure link;                 // what the transport saw when it failed
    std::string name;
    uint16_t deviceType = 0;
    // Data item 20 as the update job reads it: the serial number that names the device in
    // every comparison, record and report.
    std::string serialNo;
    // The serial-number function's ten characters: shown, never compared (nothing ties it to
    // data item 20).
    std::string serialNoFunction;
    std::vector<ImageVersion> versions;  // every image the version function names, in its order
    uint32_t uptimeS = 0;

    bool Read() const { return result == Result::kOk; }
    // The version of that image, 0 when the device did not name it.
    uint32_t VersionOf(const std::string& image) const;
};

// The images the version function names, in its order.
std::vector<std::string> VersionImages();

// Opens the handler's link (set by the caller), reads the device and closes the link again.
// Not Qt; any one thread per handler.
DeviceReading ReadDevice(CUECP::MessageHandler& handler);
