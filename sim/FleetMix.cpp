/*
 * Gives the devices of a simulated fleet different types, firmware versions and failures, read
 * from short option texts. Each Parse function turns one text into a setting: ReadSelector takes
 * the devices off the front and leaves the rest to be read as the value. FleetMix::Apply then
 * writes into one device's options the settings whose selector contains its index. On a bad text a
 * parser returns nothing and leaves the reason in error.
 */
#include "sim/FleetMix.h"

#include <limits>

#include "sim/DeviceDefaults.h"
#include "sim/OptionText.h"

namespace sim {
namespace {

constexpr int64_t kMaxIndex = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxDeviceType = 65535;
constexpr int32_t kVersionParts = 4;
constexpr int64_t kMaxVersionPart = 255;
constexpr int kBitsPerPart = 8;
// What a device chosen to fail with a device error reports, and when.
constexpr DeviceErrorFault kFleetDeviceError{-11, 50};

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Splits "DEVICES:REST" (DEVICES optional) and reads the selector.
std::optional<DeviceSelector> ReadSelector(std::string_view& text, std::string& error) {
    DeviceSelector selector;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        // Without a colon text stays untouched and the selector keeps its defaults.
        return selector;
    }
    const std::string_view devices = text.substr(0, colon);
    text = text.substr(colon + 1);
    if (devices == "odd" || devices == "even") {
        selector.kind = devices == "odd" ? DeviceSelector::Kind::kOdd : DeviceSelector::Kind::kEven;
        return selector;
    }
    const size_t dash = devices.find('-');
    // Without a dash, substr(0, npos) is the whole of devices and one number serves as both ends.
    // The second number may not be below the first, so 5-9 is read and 9-5 is refused.
    const auto first = ParseNumberIn(devices.substr(0, dash), 0, kMaxIndex, error);
    const auto last = dash == std::string_view::npos ? first
                      : first ? ParseNumberIn(devices.substr(dash + 1), *first, kMaxIndex, error)
                              : std::nullopt;
    if (!last) {
        error = "devices " + Quoted(devices) + " are not N, N-M, odd or even: " + error;
        return std::nullopt;
    }
    selector.kind = DeviceSelector::Kind::kRange;
    selector.first = static_cast<int32_t>(*first);
    selector.last = static_cast<int32_t>(*last);
    return selector;
}

// "1.2.0.4" (one byte per part, most significant first) or the device's number.
std::optional<uint32_t> ReadVersion(std::string_view text, std::string& error) {
    if (text.find('.') == std::string_view::npos) {
        // A plain number spans the full 32 bits: 16908292 gives the same version as 1.2.0.4.
        const auto number = ParseNumberIn(text, 0, std::numeric_limits<uint32_t>::max(), error);
        return number ? std::optional<uint32_t>(static_cast<uint32_t>(*number)) : std::nullopt;
    }
    uint32_t version = 0;
    int32_t parts = 0;
    // The end is marked by start at size + 1, so the empty part after a trailing dot is still
    // parsed instead of being skipped.
    for (size_t start = 0; start <= text.size(); ++parts) {
        const size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // A fifth part is refused here, before the shift could push the first one out of the 32
        // bits.
        const auto value =
            parts < kVersionParts ? ParseNumberIn(part, 0, kMaxVersionPart, error) : std::nullopt;
        if (!value) {
            error = Quoted(text) + " is not a version A.B.C.D (each 0 to 255) or a number";
            return std::nullopt;
        }
        version = (version << kBitsPerPart) | static_cast<uint32_t>(*value);
        start = dot == std::string_view::npos ? text.size() + 1 : dot + 1;
    }
    // Texts with too few parts get this far: 1.2 leaves parts at 2.
    if (parts != kVersionParts) {
        error = Quoted(text) + " is not a version A.B.C.D (each 0 to 255) or a number";
        return std::nullopt;
    }
    return version;
}

}  // namespace

// A range includes both of its ends, and device 0 counts as even. The odd test needs an index that
// is not negative, because -3 % 2 is -1 in C++.
bool DeviceSelector::Contains(int32_t index) const {
    switch (kind) {
        case Kind::kAll:
            return true;
        case Kind::kRange:
            return index >= first && index <= last;
        case Kind::kOdd:
            return index % 2 == 1;
        case Kind::kEven:
            return index % 2 == 0;
    }
    return false;
}

void FleetMix::Apply(int32_t index, DeviceOptions& device) const {
    // Settings apply in list order and the last match wins: 0-9:5 followed by 3:7 gives device 3
    // type 7 and device 4 type 5. A device that no setting matches keeps the type it came with.
    for (const DeviceTypeSetting& type : types) {
        if (type.devices.Contains(index)) {
            device.device_type = type.device_type;
        }
    }
    for (const VersionSetting& version : versions) {
        if (version.devices.Contains(index)) {
            device.firmware_versions[version.image] = version.version;
        }
    }
    // Failures of different kinds add up on one device, since each kind writes its own field; a
    // repeated kind overwrites the earlier value.
    for (const FailureSetting& failure : failures) {
        if (!failure.devices.Contains(index)) {
            continue;
        }
        switch (failure.kind) {
            case FailureSetting::Kind::kDeviceError:
                device.faults.device_error = failure.device_error;
                break;
            case FailureSetting::Kind::kNeverBack:
                device.faults.never_back = true;
                break;
            case FailureSetting::Kind::kRefuse:
                device.faults.refuse_connections = failure.refusals;
                break;
        }
    }
}

std::optional<DeviceTypeSetting> ParseDeviceTypeSetting(std::string_view text, std::string& error) {
    const std::string whole(text);
    std::optional<DeviceSelector> devices = ReadSelector(text, error);
    // A failed selector skips the number, so both failures meet in the one test below and error
    // holds the reason of the one that occurred.
    const auto type = devices ? ParseNumberIn(text, 0, kMaxDeviceType, error) : std::nullopt;
    if (!type) {
        error = Quoted(whole) + ": " + error;
        return std::nullopt;
    }
    return DeviceTypeSetting{*devices, static_cast<uint16_t>(*type)};
}

std::optional<VersionSetting> ParseVersionSetting(std::string_view text, std::string& error) {
    const std::string whole(text);
    std::optional<DeviceSelector> devices = ReadSelector(text, error);
    if (!devices) {
        error = Quoted(whole) + ": " + error;
        return std::nullopt;
    }
    const size_t equals = text.find('=');
    const std::string image(text.substr(0, equals));
    // Without an equals sign image is the whole text, so the sign has to be tested as well. The
    // names accepted are the keys of DefaultFirmwareVersions, while the message lists them by hand
    // and must be kept in step.
    if (equals == std::string_view::npos || DefaultFirmwareVersions().count(image) == 0) {
        error = Quoted(whole) + " is not [DEVICES:]IMAGE=VERSION with IMAGE one of ARM, DSP, MIB, BIOS, FPGA";
        return std::nullopt;
    }
    const std::optional<uint32_t> version = ReadVersion(text.substr(equals + 1), error);
    if (!version) {
        error = Quoted(whole) + ": " + error;
        return std::nullopt;
    }
    return VersionSetting{*devices, image, *version};
}

std::optional<FailureSetting> ParseFailureSetting(std::string_view text, std::string& error) {
    const std::string whole(text);
    std::optional<DeviceSelector> devices = ReadSelector(text, error);
    if (!devices) {
        error = Quoted(whole) + ": " + error;
        return std::nullopt;
    }
    FailureSetting failure{*devices};
    const size_t equals = text.find('=');
    const std::string_view kind = text.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
    if (kind == "device-error") {
        // Both device-error and device-error= get the default fault, code -11 at 50 percent.
        const std::optional<DeviceErrorFault> fault = value.empty()
                                                          ? std::optional<DeviceErrorFault>(kFleetDeviceError)
                                                          : ParseDeviceErrorFault(value, error);
        if (fault) {
            // kind is not set in this branch, so it relies on FailureSetting starting out as
            // kDeviceError.
            failure.device_error = *fault;
            return failure;
        }
    } else if (kind == "never-back" && equals == std::string_view::npos) {
        // This kind takes no value: never-back=1 and even never-back= end in the error below.
        failure.kind = FailureSetting::Kind::kNeverBack;
        return failure;
    } else if (kind == "refuse") {
        if (const std::optional<int64_t> refusals = ParseNumberIn(value, 1, kMaxIndex, error)) {
            failure.kind = FailureSetting::Kind::kRefuse;
            failure.refusals = static_cast<int32_t>(*refusals);
            return failure;
        }
    }
    // Reached by an unknown kind as well as by a bad value; the detail is appended only when error
    // holds one.
    error = Quoted(whole) + " is not [DEVICES:]device-error[=CODE@PERCENT], never-back or refuse=COUNT" +
            (error.empty() ? "" : ": " + error);
    return std::nullopt;
}

}  // namespace sim
