/*
 * Decides, from one device's reading and the manifest, what happens to each slot the manifest
 * names and to the device as a whole. Each slot is first judged alone, by device type, installed
 * version and the rules given. The slot decisions are then combined: one blocked slot blocks the
 * device and withdraws its other updates, so a device gets its whole set of updates or none. A
 * device that could not be read skips the judging, and its slots all carry the same reason.
 */
#include "cli/manifest/FleetDecision.h"

#include <set>

#include "frontend/FwVersionText.h"
#include "update/FwImageInfo.h"

namespace {

// The set sorts the types and drops repeats: images for types {3, 1} and {3} give "1, 3".
std::string TypeList(const Manifest& manifest, int32_t slot) {
    std::set<uint16_t> types;
    for (const ManifestImage& image : manifest.images) {
        if (image.slot == slot) {
            types.insert(image.deviceTypes.begin(), image.deviceTypes.end());
        }
    }
    std::string text;
    for (const uint16_t type : types) {
        text += (text.empty() ? "" : ", ") + std::to_string(type);
    }
    return text;
}

ImageDecision DecideImage(const DeviceReading& reading, const Manifest& manifest, int32_t slot,
                          const DecisionRules& rules) {
    const std::string name(GetSlotName(slot));
    // Starts out blocked with no image chosen, so the refusals below only have to fill in the
    // reason.
    ImageDecision decided{slot, -1, Decision::kBlocked, reading.VersionOf(name), 0, {}};
    // The loop does not stop at a match: if several images fit the slot and type, the last one in
    // the manifest is used.
    for (size_t i = 0; i < manifest.images.size(); ++i) {
        // device-fields: info.device-type: any type; one the manifest names no image for blocks
        // this device only.
        if (manifest.images[i].slot == slot && manifest.images[i].Fits(reading.deviceType)) {
            decided.image = static_cast<int32_t>(i);
        }
    }
    if (decided.image < 0) {
        decided.reason = name + " image fits types " + TypeList(manifest, slot) + "; this device is type " +
                         std::to_string(reading.deviceType);
        return decided;
    }
    const ManifestImage& image = manifest.images[static_cast<size_t>(decided.image)];
    decided.to = image.version;
    const std::string from = FwVersionText(decided.from);
    const std::string to = FwVersionText(decided.to);
    // device-fields: version.value: any version; what to send for it is the manifest's rule.
    if (decided.from == decided.to) {
        decided.decision = rules.force ? Decision::kUpdate : Decision::kCurrent;
        decided.reason = rules.force ? name + " " + to + " is installed already, sent again (--force)"
                                     : name + " " + to + " is installed already";
        return decided;
    }
    if (decided.from > decided.to && !rules.allowDowngrade) {
        decided.reason = name + " " + from + " is newer than the manifest's " + to +
                         ": a downgrade, refused without --allow-downgrade";
        return decided;
    }
    // An allowed downgrade has to pass this check too. With a minimum of 4, a device at 3 is
    // blocked and one at 4 goes on.
    if (image.hasMinimum && decided.from < image.requiresAtLeast) {
        const std::string minimum = FwVersionText(image.requiresAtLeast);
        decided.reason = name + " " + from + " is older than " + minimum +
                         ", the lowest this image may be "
                         "installed over: install " +
                         minimum + " first";
        return decided;
    }
    decided.decision = Decision::kUpdate;
    if (decided.from > decided.to) {
        decided.reason = "a downgrade (--allow-downgrade)";
    }
    return decided;
}

}  // namespace

std::string_view DecisionName(Decision decision) {
    switch (decision) {
        case Decision::kUpdate:
            return "update";
        case Decision::kCurrent:
            return "current";
        case Decision::kBlocked:
            return "blocked";
        case Decision::kUnreachable:
            return "unreachable";
    }
    return "";
}

DeviceDecision DecideDevice(const DeviceReading& reading, const std::string& unreachable_reason,
                            const Manifest& manifest, const DecisionRules& rules) {
    // Several images may share a slot, one for each group of device types. The set leaves one
    // decision per slot, in ascending slot order.
    std::set<int32_t> slots;
    for (const ManifestImage& image : manifest.images) {
        slots.insert(image.slot);
    }
    DeviceDecision device;
    if (!reading.Read()) {
        device.reason = unreachable_reason;
        for (const int32_t slot : slots) {
            // Index -1 and versions 0 are placeholders, as nothing was read to choose an image by.
            device.images.push_back({slot, -1, Decision::kUnreachable, 0, 0, unreachable_reason});
        }
        return device;
    }
    device.decision = Decision::kCurrent;
    const ImageDecision* blocked = nullptr;
    for (const int32_t slot : slots) {
        device.images.push_back(DecideImage(reading, manifest, slot, rules));
    }
    // Runs only after the list is complete, because blocked points into the vector and a further
    // push_back could move its elements. The first blocked slot in slot order gives the device its
    // reason.
    for (const ImageDecision& image : device.images) {
        if (image.decision == Decision::kBlocked && blocked == nullptr) {
            blocked = &image;
        }
        if (image.decision == Decision::kUpdate && device.decision == Decision::kCurrent) {
            device.decision = Decision::kUpdate;
        }
    }
    if (blocked == nullptr) {
        return device;
    }
    device.decision = Decision::kBlocked;
    device.reason = blocked->reason;
    const std::string not_sent =
        "not sent: " + std::string(GetSlotName(blocked->slot)) + " is blocked on this device";
    // Only updates are withdrawn; current slots and slots blocked by themselves keep their own
    // decision and reason. With slot 1 to update, 2 blocked and 3 current, slot 1 becomes blocked
    // with the "not sent" text and slot 3 stays current.
    for (ImageDecision& image : device.images) {
        if (image.decision == Decision::kUpdate) {
            image.decision = Decision::kBlocked;
            image.reason = not_sent;
        }
    }
    return device;
}
