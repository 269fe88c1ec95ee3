#include "frontend/FwVersionText.h"

namespace {

constexpr int kVersionParts = 4;
constexpr int kBitsPerPart = 8;
constexpr uint32_t kPartMask = 0xFF;
constexpr int kMaxPartDigits = 3;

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

std::optional<uint32_t> ParseFwVersionText(std::string_view text) {
    uint32_t raw = 0;
    int parts = 0;
    size_t at = 0;
    while (parts < kVersionParts) {
        uint32_t part = 0;
        int digits = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < kMaxPartDigits;
             ++at, ++digits) {
            part = part * 10 + static_cast<uint32_t>(text[at] - '0');
        }
        // The digit cap keeps part at 999 or less, so it can't overflow before this check; "256"
        // is refused here, "0001" below, where a dot is due.
        if (digits == 0 || part > kPartMask) {
            return std::nullopt;
        }
        raw = (raw << kBitsPerPart) | part;
        ++parts;
        const bool last = parts == kVersionParts;
        if (last ? at != text.size() : (at >= text.size() || text[at] != '.')) {
            return std::nullopt;
        }
        ++at;
    }
    return raw;
}
