/*
 * Holds the fixed image table and looks entries up by slot or by image id.
 */
#include "sim/FirmwareImages.h"

#include <array>

namespace sim {
namespace {

constexpr uint32_t kMiB = 0x100000;

// The slot is also the array index, so the rows must stay in slot order.
constexpr std::array<FirmwareImage, kImageCount> kImages{{
    {0, "BIOS", 1, 0x00000000, 1 * kMiB},
    {1, "ARM", 2, 0x00100000, 3 * kMiB},
    {2, "DSP", 4, 0x00400000, 1 * kMiB},
    {3, "FPGA", kFpgaImageId, kNoFlashAddress, 4 * kMiB},
}};

}  // namespace

const FirmwareImage& ImageAtSlot(int32_t slot) {
    // at throws std::out_of_range for a bad slot, a negative one included, since the cast makes it
    // huge.
    return kImages.at(static_cast<size_t>(slot));
}

std::optional<FirmwareImage> FindImage(uint32_t image_id) {
    for (const FirmwareImage& image : kImages) {
        if (image.image_id == image_id) {
            return image;
        }
    }
    return std::nullopt;
}

}  // namespace sim
