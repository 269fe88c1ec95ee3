#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The simulator keeps its own image table instead of using the updater's
// (update/FwImageInfo.h): a device model that shared the updater's table would share its
// mistakes. A test checks that both agree.
namespace sim {

// One image kind the device holds, with where it goes and how large it may be.
struct FirmwareImage {
    int32_t slot;
    std::string_view name;
    uint32_t image_id;
    uint32_t flash_address;
    uint32_t max_bytes;
};

constexpr uint32_t kNoFlashAddress = 0xFFFFFFFF;  // the FPGA image goes to its own chip
constexpr uint32_t kFpgaImageId = 8;
constexpr int32_t kImageCount = 4;

// Slots BIOS, ARM, DSP, FPGA.
const FirmwareImage& ImageAtSlot(int32_t slot);
std::optional<FirmwareImage> FindImage(uint32_t image_id);

}  // namespace sim
