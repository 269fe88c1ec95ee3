// A fleet manifest's text: refused with a JSON path, or read into images that keep the rules
// a device relies on (a known slot, a SHA-256, one image per slot and device type).
#include <cstdlib>
#include <string>

#include "cli/manifest/Manifest.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr size_t kSha256HexDigits = 64;
constexpr int32_t kSlots = 4;

bool SameSlotCouldTakeBoth(const ManifestImage& a, const ManifestImage& b) {
    if (a.slot != b.slot) {
        return false;
    }
    if (a.deviceTypes.empty() || b.deviceTypes.empty()) {
        return true;
    }
    for (const uint16_t type : a.deviceTypes) {
        if (b.Fits(type)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::string text(input.Rest());
    Manifest manifest;
    const std::string refusal = ParseManifest(text, "fuzz.json", "/srv/fw", manifest);
    if (!refusal.empty()) {
        if (!manifest.images.empty() || refusal.find("fuzz.json: $") != 0) {
            std::abort();
        }
        return 0;
    }
    if (manifest.images.empty()) {
        std::abort();
    }
    for (size_t i = 0; i < manifest.images.size(); ++i) {
        const ManifestImage& image = manifest.images[i];
        if (image.slot < 0 || image.slot >= kSlots || image.sha256.size() != kSha256HexDigits ||
            image.path.rfind("/", 0) != 0) {
            std::abort();
        }
        for (size_t j = i + 1; j < manifest.images.size(); ++j) {
            if (SameSlotCouldTakeBoth(image, manifest.images[j])) {
                std::abort();
            }
        }
    }
    return 0;
}
