#pragma once

#include <cstdint>
#include <vector>

#include "cli/manifest/FleetPlan.h"
#include "cli/records/StateFile.h"
#include "cli/request/ImageFile.h"

// --manifest with --state: an image decided for update that the state file records as sent
// (OK, the same SHA-256, the same serial number) to a device that has not restarted since
// (its uptime reaches back past the record) waits only for the device's reboot: it is not sent
// again but reads current, "sent, reboot pending". A device that leaves its uptime 0 proves
// nothing and gets its image. images: the manifest's, in its order; now_ms: UTC milliseconds.
void KeepPendingImages(std::vector<PlannedDevice>& devices, const std::vector<PlannedImage>& images,
                       const std::vector<StateRecord>& records, int64_t now_ms);

// Milliseconds since 1970 (UTC) of a record's time "2026-12-15T10:00:00.123Z"; -1 when it is
// no such time.
int64_t UtcTimeMs(const std::string& time);
