#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/FirmwareImages.h"
#include "sim/Journal.h"

namespace sim {

// Writes each image a device completed flashing to "device<index>-<NAME>.bin" in a folder,
// through a ".part" file renamed at the end, so a reader never sees half an image.
class FlashedImageWriter {
public:
    // An empty folder writes nothing.
    FlashedImageWriter(std::string folder, int32_t device_index);

    // The journal entry that tells how the write went; none without a folder.
    std::optional<JournalEntry> Write(const FirmwareImage& image, const std::vector<uint8_t>& bytes) const;

private:
    const std::string folder_;
    const int32_t device_index_;
};

}  // namespace sim
