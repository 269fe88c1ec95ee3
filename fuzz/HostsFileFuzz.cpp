// A hosts file: every device read has a host and a port a device can listen on, a refusal
// shows at most a bounded part of the file, and the check for a device listed twice takes
// whatever was read.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/request/HostAddress.h"
#include "cli/request/HostsFile.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"

namespace {

constexpr size_t kMaxRefusalBeyondPath = 400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const MemoryFile file(input.Rest());
    if (file.Path().empty()) {
        return 0;
    }
    std::vector<DeviceAddress> devices;
    const std::string refusal = ReadHostsFile(file.Path(), "6666", devices);
    if (refusal.size() > file.Path().size() + kMaxRefusalBeyondPath) {
        std::abort();
    }
    for (const DeviceAddress& device : devices) {
        DeviceAddress again;
        if (device.host.empty() || device.origin.empty() ||
            !ReadHostAddress(device.Label(), "6666", again).empty() || again.Label() != device.Label()) {
            std::abort();
        }
    }
    (void)FindDeviceListedTwice(devices);
    return 0;
}
