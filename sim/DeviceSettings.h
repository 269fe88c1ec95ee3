#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/CuecpFunction.h"
#include "sim/SimOptions.h"
#include "uecp/core/ByteBuffer.h"

namespace sim {

// What the device knows about itself, for the functions that report it.
struct DeviceFacts {
    uint64_t uptime_ms = 0;
    int64_t boot_time = 0;         // wall clock, seconds since the epoch
    uint64_t uptime_offset_s = 0;  // added to the uptime reported (a device that started counting
                                   // elsewhere)
};

// The device's side of the catalog functions other than the data channel: a "set" stores its
// values, a "get" returns them, with plausible defaults before the first set. Identification,
// serial number, firmware versions, uptime, date and NVRAM are answered from device state.
// Not locked: the owning device serialises every call.
class DeviceSettings {
public:
    // versions: starting firmware versions that replace the defaults, by image; identity: what
    // the identification, the serial-number function and the uptime report where the device
    // chooses.
    DeviceSettings(std::string serial_no, uint16_t device_type,
                   const std::map<std::string, uint32_t>& versions = {}, IdentityFreedoms identity = {});

    // Keeps the request values of a set function under the keys its get form asks with.
    void Store(const CUECP::CuecpFunction& set_function);
    // Fills the answer parameters of a get function whose request parameters are decoded.
    void Answer(CUECP::CuecpFunction& get_function, const DeviceFacts& facts) const;
    // Back to the defaults; identity and firmware versions stay.
    void RestoreDefaults();

    const std::string& SerialNo() const { return serial_no_; }
    uint16_t DeviceType() const { return device_type_; }
    // A new image of that slot name ("ARM", "FPGA"...) went into flash: its version is one
    // above the one reported now, and is reported from the next boot on, when it runs.
    void NoteFlashed(std::string_view image_name);
    // The device booted: the images flashed since run now.
    void Booted();
    // The device answers as another one from now on (a lying device's reboot).
    void ChangeIdentity(std::string serial_no, uint16_t device_type);
    // The version of the image that runs.
    uint32_t FirmwareVersion(std::string_view image_name) const;

private:
    using Key = std::pair<uint8_t, std::vector<uint8_t>>;
    using Values = std::map<std::string, ByteBuffer>;

    static Key KeyOf(uint8_t code, const CUECP::ParamList& key_params);
    void AnswerLiveFact(CUECP::CuecpFunction& function, const DeviceFacts& facts) const;
    void AnswerFromStore(CUECP::CuecpFunction& function) const;

    std::string serial_no_;
    uint16_t device_type_;
    IdentityFreedoms identity_;
    int64_t clock_offset_s_ = 0;  // set by the date function
    std::map<std::string, uint32_t> firmware_versions_;
    std::map<std::string, uint32_t> flashed_versions_;  // waiting for the next boot
    std::map<Key, Values> stored_;
};

}  // namespace sim
