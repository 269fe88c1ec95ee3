#include "frontend/UpdateBatch.h"

#include <filesystem>

#include "frontend/FileHelpers.h"
#include "frontend/NumberText.h"
#include "tools/PrintableText.h"

namespace {

constexpr uint32_t kMaxPort = 65535;

// An empty firmware image is never what the operator meant; the device would refuse it only
// after the transfer had started. Only a regular file's size says it is empty.
bool IsEmptyFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 &&
           !error;
}

// Checks one ticked slot and fills its record; the refusal, or empty.
std::string CheckSlot(const BatchFields& fields, int32_t slot, FwJob& job) {
    const std::string& shown = fields.files[static_cast<size_t>(slot)];
    const std::string path = ResolveProgramRelativePath(shown);
    if (!FileExists(path)) {
        return "file not found: " + shown + "\r\n";
    }
    if (IsEmptyFile(path)) {
        return "empty image file for " + std::string(GetSlotName(slot)) + ": " + shown + "\r\n";
    }
    // The record keeps the name as the field shows it: the job's progress list names it so.
    if (!job.SetImagePath(shown)) {
        return "file name too long (at most 255 characters): " + shown + "\r\n";
    }
    if (!job.SetHost(fields.host)) {
        return "Host/IP too long (at most 255 characters): " + fields.host + "\r\n";
    }
    const std::optional<int32_t> port = ParseDecimalInt32(fields.port);
    if (!port) {
        return "invalid port: \"" + fields.port + "\" is not a number\r\n";
    }
    // Taken as unsigned, so every negative value is refused too.
    if (static_cast<uint32_t>(*port) > kMaxPort) {
        return "invalid port: " + std::to_string(*port) + "\r\n";
    }
    job.port = *port;
    return {};
}

}  // namespace

BatchPlan CheckBatch(const BatchFields& fields) {
    BatchPlan plan;
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        FwJob& job = plan.jobs[static_cast<size_t>(slot)];
        job.slot = FwJob::kNoSlot;
        job.succeeded = 0;
        if (!fields.ticked[static_cast<size_t>(slot)]) {
            continue;
        }
        plan.refusal = CheckSlot(fields, slot, job);
        if (!plan.refusal.empty()) {
            return plan;
        }
        ++plan.count;
        job.slot = slot;
        plan.lastSlot = slot;
    }
    return plan;
}

std::string JobResultText(const FwJob& job) {
    // The serial number comes from the device: it must not break or forge the line.
    return "S/N:" + PrintableText(job.SerialNo()) + " (IP:" + std::string(job.Host()) + ") - " +
           std::string(GetSlotName(job.slot)) + (job.succeeded != 0 ? " - update OK" : " - update FAILED");
}

std::string JobFailureText(const FwJob& job, const std::string& reason) {
    return JobResultText(job) + "\r\n\r\n" + std::string(GetSlotName(job.slot)) + " - " +
           std::string(job.Host()) + ":" + std::to_string(job.port) + "\r\n" + reason;
}

std::string BatchSummaryText(int32_t count) {
    return std::to_string(count) + " firmware update(s) successfull";
}

std::string LogNotWrittenText(const std::string& file_name, const std::string& reason) {
    return "log file not written (" + reason + "): " + file_name + "\r\n";
}
