#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A count of devices as the operator wrote it: 3, or 10% of the rollout's devices.
struct DeviceShare {
    int32_t value = 0;
    bool percent = false;

    // How many of `devices` it is: a share rounds up for a wave (1% of 40 is 1 device, never 0)
    // and down for a limit (10% of 15 failed allowed is 1), so neither lets more through.
    size_t WaveOf(size_t devices) const;
    size_t LimitOf(size_t devices) const;
    std::string Text() const;
};

// "1,10%,50%,100%": each wave's end, counted from the first device (cumulative). Empty with
// the reason when the text is no such list or a wave ends before the one before it.
std::optional<std::vector<DeviceShare>> ParseWaves(std::string_view text, std::string& error);
// "2" or "5%"; empty with the reason otherwise.
std::optional<DeviceShare> ParseDeviceShare(std::string_view text, std::string& error);

// Where each wave ends among `devices`, ascending, the last one at `devices`: a wave that
// would add no device is left out, and the devices after the last wave given form a last wave.
std::vector<size_t> WaveEnds(const std::vector<DeviceShare>& waves, size_t devices);
