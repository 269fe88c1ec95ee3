#include "frontend/FwVersionText.h"

namespace {

constexpr int kVersionParts = 4;
constexpr int kBitsPerPart = 8;
constexpr uint32_t kPartMask = 0xFF;

}  // namespace

std::string FwVersionText(uint32_t raw) {
    std::string text;
    for (int part = kVersionParts - 1; part >= 0; --part) {
        text += std::to_string((raw >> (part * kBitsPerPart)) & kPartMask);
        if (part > 0) {
            text += '.';
        }
    }
    return text;
}

std::string FwVersionWithRaw(uint32_t raw) {
    return FwVersionText(raw) + " (" + std::to_string(raw) + ")";
}
