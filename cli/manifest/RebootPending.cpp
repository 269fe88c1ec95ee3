#include "cli/manifest/RebootPending.h"

#include <cstdio>
#include <ctime>

#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
// The uptime counts whole seconds: one more absorbs the rounding.
constexpr int64_t kUptimeSlackMs = 1000;
constexpr const char* kSentOk = "OK";

// Whether a record tells what a job did (OK, FAILED, cancelled, unknown), not a decision of a
// device that got nothing.
bool JobResult(const StateRecord& record) {
    for (const Decision decision :
         {Decision::kUpdate, Decision::kCurrent, Decision::kBlocked, Decision::kUnreachable}) {
        if (record.outcome == DecisionName(decision)) {
            return false;
        }
    }
    return true;
}

// The last job's record of that slot for the serial number; null without one.
// device-fields: item20.text: the state file's key names the device.
const StateRecord* LastJob(const std::vector<StateRecord>& records, const std::string& serial_no,
                           const std::string& slot) {
    const StateRecord* last = nullptr;
    for (const StateRecord& record : records) {
        if (record.serialNo == serial_no && record.slot == slot && JobResult(record)) {
            last = &record;
        }
    }
    return last;
}

bool Pending(const PlannedDevice& device, const ImageDecision& image, const std::vector<PlannedImage>& images,
             const std::vector<StateRecord>& records, int64_t now_ms) {
    if (image.decision != Decision::kUpdate || image.image < 0 || device.entry.reading.uptimeS == 0) {
        return false;
    }
    const StateRecord* sent =
        LastJob(records, PrintableText(device.entry.reading.serialNo), std::string(GetSlotName(image.slot)));
    if (sent == nullptr || sent->outcome != kSentOk ||
        sent->sha256 != images[static_cast<size_t>(image.image)].sha256) {
        return false;
    }
    // device-fields: uptime.value: it counts from a restart, so one at least as long as the time
    // since the image was sent proves no reboot since; 0 proves nothing.
    const int64_t sent_ms = UtcTimeMs(sent->time);
    const int64_t uptime_ms = int64_t{device.entry.reading.uptimeS} * kMsPerSecond;
    return sent_ms >= 0 && uptime_ms + kUptimeSlackMs >= now_ms - sent_ms;
}

}  // namespace

int64_t UtcTimeMs(const std::string& time) {
    std::tm utc{};
    int ms = 0;
    char zone = 0;
    int used = 0;
    if (std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &ms, &zone, &used) != 8 ||
        zone != 'Z' || static_cast<size_t>(used) != time.size()) {
        return -1;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return int64_t{timegm(&utc)} * kMsPerSecond + ms;
}

void KeepPendingImages(std::vector<PlannedDevice>& devices, const std::vector<PlannedImage>& images,
                       const std::vector<StateRecord>& records, int64_t now_ms) {
    for (PlannedDevice& device : devices) {
        if (device.decision.decision != Decision::kUpdate) {
            continue;
        }
        bool update = false;
        for (ImageDecision& image : device.decision.images) {
            if (Pending(device, image, images, records, now_ms)) {
                image.decision = Decision::kCurrent;
                image.reason = std::string(GetSlotName(image.slot)) + " sent, reboot pending (state file)";
            }
            update = update || image.decision == Decision::kUpdate;
        }
        device.decision.decision = update ? Decision::kUpdate : Decision::kCurrent;
    }
}
