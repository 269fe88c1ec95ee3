/*
 * Maps a COM number to a tty path through one atomic function pointer, so the mapping can be
 * replaced while other threads look up paths. The pointer is never null, because the setter turns
 * nullptr into the default.
 */
#include "io/SerialDevicePath.h"

#include <atomic>

namespace {

std::string DefaultSerialPath(int port) {
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::atomic<SerialPathSource> g_source{&DefaultSerialPath};

}  // namespace

std::string SerialDevicePath(int port) {
    return g_source.load(std::memory_order_acquire)(port);
}

SerialPathSource SetSerialPathSource(SerialPathSource source) {
    return g_source.exchange(source != nullptr ? source : &DefaultSerialPath, std::memory_order_acq_rel);
}
