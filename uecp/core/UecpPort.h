#pragma once

#include <cstdint>

namespace Uecp {

// The TCP port a device takes UECP on unless it is set otherwise; the updater, the command
// line, the desktop tool and the simulator all start from it.
constexpr uint16_t kDefaultTcpPort = 6666;

}  // namespace Uecp
