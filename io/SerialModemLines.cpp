#include "io/SerialModemLines.h"

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace {

int ModemControlIoctl(int fd, unsigned long request, int bits) {
    return ioctl(fd, request, &bits);
}

std::atomic<ModemControlCall> g_call{&ModemControlIoctl};

int LineFor(uint32_t control, int line, bool enable) {
    const uint32_t wanted = enable ? SerialDcb::kControlEnable : SerialDcb::kControlDisable;
    return control == wanted ? line : 0;
}

}  // namespace

ModemLines SerialDcbModemLines(const SerialDcb& dcb) {
    ModemLines lines;
    lines.raise = LineFor(dcb.DtrControl(), TIOCM_DTR, true) | LineFor(dcb.RtsControl(), TIOCM_RTS, true);
    lines.drop = LineFor(dcb.DtrControl(), TIOCM_DTR, false) | LineFor(dcb.RtsControl(), TIOCM_RTS, false);
    return lines;
}

bool ApplyModemLines(int fd, const ModemLines& lines) {
    const ModemControlCall call = g_call.load(std::memory_order_acquire);
    for (const auto& [request, bits] : {std::pair<unsigned long, int>{TIOCMBIS, lines.raise},
                                        std::pair<unsigned long, int>{TIOCMBIC, lines.drop}}) {
        if (bits != 0 && call(fd, request, bits) != 0 && errno != ENOTTY && errno != EINVAL) {
            return false;
        }
    }
    return true;
}

ModemControlCall SetModemControlCall(ModemControlCall call) {
    return g_call.exchange(call != nullptr ? call : &ModemControlIoctl, std::memory_order_acq_rel);
}
