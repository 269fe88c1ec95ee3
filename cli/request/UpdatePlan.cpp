/*
 * Turns a parsed command into per-device job records and loaded images, or into the first refusal
 * met. PlanUpdate checks the images slot by slot, puts the serial line in place of the addresses
 * when one is named, has PlanDeviceBatch check address after address, and reads the files last.
 * One BatchFields gathers the ticked slots and serves every device, with just host and port
 * rewritten between them.
 */
#include "cli/request/UpdatePlan.h"

namespace {

// The record of a job over a serial line names the device as its host, with no port.
constexpr const char* kSerialPortText = "0";

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string PlanDeviceBatch(const BatchFields& fields, const std::string& label, DeviceBatch& device) {
    const BatchPlan batch = CheckBatch(fields);
    if (!batch.refusal.empty()) {
        return Trimmed(batch.refusal);
    }
    // Assigned only once the batch is accepted, so a refusal leaves the caller's device as it was.
    device = DeviceBatch{label, batch.jobs, {}};
    device.jobs[static_cast<size_t>(batch.lastSlot)].isLastSlot = 1;
    return {};
}

UpdatePlan PlanUpdate(const CliCommand& command) {
    UpdatePlan plan;
    BatchFields fields;
    std::vector<CheckedImage> checked;
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        const std::string& given = command.images[static_cast<size_t>(slot)];
        if (given.empty()) {
            continue;
        }
        CheckedImage image;
        plan.refusal = CheckImageFile(slot, given, image);
        if (!plan.refusal.empty()) {
            return plan;
        }
        fields.files[static_cast<size_t>(slot)] = image.record;
        fields.ticked[static_cast<size_t>(slot)] = true;
        checked.push_back(image);
    }
    std::vector<DeviceAddress> addresses = command.devices;
    if (!command.serialDevice.empty()) {
        const SerialLine line = SerialLineOf(command);
        plan.refusal = CheckSerialLine(line);
        if (!plan.refusal.empty()) {
            return plan;
        }
        plan.serial = line;
        // The serial device replaces whatever addresses the command holds, so the loop below plans
        // exactly one device.
        addresses = {DeviceAddress{line.device, kSerialPortText, "--serial"}};
    }
    for (const DeviceAddress& address : addresses) {
        fields.host = address.host;
        fields.port = address.port;
        plan.devices.emplace_back();
        plan.refusal =
            PlanDeviceBatch(fields, plan.serial ? address.host : address.Label(), plan.devices.back());
        if (!plan.refusal.empty()) {
            // Devices planned before the refused one are dropped too, so a refusal never comes
            // with a partial list.
            plan.devices.clear();
            return plan;
        }
    }
    // checked was filled in slot order, which gives plan.images the same order.
    for (const CheckedImage& image : checked) {
        plan.images.emplace_back();
        plan.refusal = ReadCheckedImage(image, plan.images.back());
        if (!plan.refusal.empty()) {
            plan.devices.clear();
            plan.images.clear();
            return plan;
        }
    }
    return plan;
}
