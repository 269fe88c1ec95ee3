#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ResourceLimits.h"

// What a fleet run takes while `running` devices update at once: each has its worker, its
// job's thread, the job's receive thread and a host lookup, and a socket with its events.
platform::ResourceNeed FleetNeed(size_t running);

// Empty when the process may work on that many devices at once ("updating", "reading"); else
// what to raise. Checked before anything is sent, so a run never fails halfway for want of a
// thread or descriptor.
std::string FleetLimitRefusal(int32_t parallel, size_t devices, const std::string& activity);
