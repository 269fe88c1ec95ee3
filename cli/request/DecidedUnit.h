#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The unit a device's update was decided on, as read before the run. Another unit at that
// address (a swapped device, a changed address) must not get what was chosen for it.
struct DecidedUnit {
    std::string serialNo;                  // as read; empty: the device was not read
    std::optional<uint16_t> deviceType{};  // --manifest: the images were chosen by it
};

// Why a reading at the device's address shows another unit than the decided one: both serial
// numbers (and device types), made printable. Empty when it is the same unit, or when nothing
// was decided on a reading.
std::string OtherUnitReason(const DecidedUnit& decided, const std::string& serial_no,
                            std::optional<uint16_t> device_type);
