/*
 * Turns the command into a list of jobs per device. The images are checked once and kept in
 * BatchFields; each address is then put into the same fields and passed through CheckBatch. The
 * first refusal ends the planning, so callers must test plan.refusal before they use the devices.
 */
#include "cli/UpdatePlan.h"

#include <filesystem>
#include <system_error>

namespace {

// The record of a job over a serial line names the device as its host, with no port.
constexpr const char* kSerialPortText = "0";

// The image's full path, or a refusal naming the problem.
std::string CheckImage(int32_t slot, const std::string& given, std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    if (error || !std::filesystem::is_regular_file(full, error)) {
        return "file not found: " + given;
    }
    const uintmax_t bytes = std::filesystem::file_size(full, error);
    // The pointer is followed directly, so slot must have an entry; PlanUpdate passes only 0 to
    // kFwSlotCount - 1.
    const FwImageInfo& info = *FindImageInfo(slot);
    if (error || !FitsSlot(info, bytes)) {
        return ImageTooLargeText(info, given, bytes);
    }
    // Set only on success; after a refusal path keeps its old value.
    path = full.lexically_normal().string();
    return {};
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

UpdatePlan PlanUpdate(const CliCommand& command) {
    UpdatePlan plan;
    BatchFields fields;
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        const std::string& given = command.images[static_cast<size_t>(slot)];
        if (given.empty()) {
            continue;
        }
        plan.refusal = CheckImage(slot, given, fields.files[static_cast<size_t>(slot)]);
        if (!plan.refusal.empty()) {
            return plan;
        }
        fields.ticked[static_cast<size_t>(slot)] = true;
    }
    std::vector<DeviceAddress> addresses = command.devices;
    if (!command.serialDevice.empty()) {
        SerialLine line{command.serialDevice, SIO_ConnectionParams::kDefaultBaudRate};
        if (command.baud > 0) {
            line.baud = static_cast<uint32_t>(command.baud);
        }
        plan.refusal = CheckSerialLine(line);
        if (!plan.refusal.empty()) {
            return plan;
        }
        plan.serial = line;
        // Replaces any listed devices, so the loop below treats a serial line as one more address.
        addresses = {DeviceAddress{line.device, kSerialPortText}};
    }
    for (const DeviceAddress& address : addresses) {
        fields.host = address.host;
        fields.port = address.port;
        const BatchPlan batch = CheckBatch(fields);
        if (!batch.refusal.empty()) {
            plan.refusal = Trimmed(batch.refusal);
            // Devices accepted before this one are dropped, so a refused plan holds no partial
            // list.
            plan.devices.clear();
            return plan;
        }
        DeviceBatch device{plan.serial ? address.host : address.Label(), batch.jobs};
        // TerminalReporter counts a device as finished on this mark or on its first failed job.
        device.jobs[static_cast<size_t>(batch.lastSlot)].isLastSlot = 1;
        plan.devices.push_back(device);
    }
    return plan;
}
