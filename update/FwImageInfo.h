#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the device needs to know about each image kind, indexed by the job's slot.
struct FwImageInfo {
    std::string_view name;  // "BIOS", "ARM", "DSP", "FPGA": log lines and window titles
    uint32_t imageId;
    uint32_t flashAddress;
    uint32_t maxImageBytes;  // the image's share of the device's flash (FPGA: its own chip)
};

constexpr int32_t kFwSlotCount = 4;
// The FPGA image goes to the FPGA's own chip, not to the flash.
constexpr uint32_t kNoFlashAddress = 0xFFFFFFFF;
constexpr uint32_t kFpgaImageId = 8;

// The row of the slot (0 BIOS, 1 ARM, 2 DSP, 3 FPGA), or null for any other slot.
const FwImageInfo* FindImageInfo(int32_t slot);
// The slot's name, empty for a slot outside 0..3.
std::string_view GetSlotName(int32_t slot);

bool FitsSlot(const FwImageInfo& info, uint64_t image_bytes);
// Refusal of an image over its slot's bound, naming the file, its size and the bound.
std::string ImageTooLargeText(const FwImageInfo& info, std::string_view path, uint64_t image_bytes);
