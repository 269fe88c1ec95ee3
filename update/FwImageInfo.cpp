/*
 * Keeps one fixed row for each image slot and answers from it which image id, flash address and
 * size limit apply. The other functions here take their data from such a row.
 */
#include "update/FwImageInfo.h"

#include <array>

namespace {

constexpr uint32_t kMiB = 0x100000;

// BIOS and ARM end where the next image begins.
constexpr std::array<FwImageInfo, kFwSlotCount> kImageTable{{
    {"BIOS", 1, 0x00000000, 1 * kMiB},
    {"ARM", 2, 0x00100000, 3 * kMiB},
    {"DSP", 4, 0x00400000, 1 * kMiB},
    {"FPGA", kFpgaImageId, kNoFlashAddress, 4 * kMiB},
}};

}  // namespace

const FwImageInfo* FindImageInfo(int32_t slot) {
    if (slot < 0 || slot >= kFwSlotCount) {
        return nullptr;
    }
    // The slot number is the row's index, so the table's order must match the slot numbers: slot 2
    // gives the DSP row.
    return &kImageTable[static_cast<size_t>(slot)];
}

std::string_view GetSlotName(int32_t slot) {
    const FwImageInfo* info = FindImageInfo(slot);
    return info == nullptr ? std::string_view() : info->name;
}

bool FitsSlot(const FwImageInfo& info, uint64_t image_bytes) {
    // The bound itself fits: BIOS takes 1048576 bytes, not 1048577.
    return image_bytes <= info.maxImageBytes;
}

std::string ImageTooLargeText(const FwImageInfo& info, std::string_view path, uint64_t image_bytes) {
    std::string text = "image too large: \"";
    text += path;
    text += "\" has " + std::to_string(image_bytes) + " bytes, the ";
    text += info.name;
    text += " image may have at most " + std::to_string(info.maxImageBytes) + " bytes";
    return text;
}
