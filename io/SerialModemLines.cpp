/*
 * Turns the DTR and RTS controls of a settings block into two bit masks, then applies them to an
 * open line through a replaceable call. A line whose control is neither enable nor disable appears
 * in neither mask and is not touched.
 */
#include "io/SerialModemLines.h"

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace {

// The modem-control requests take a pointer to the mask, so the by-value parameter supplies the
// address.
int ModemControlIoctl(int fd, unsigned long request, int bits) {
    return ioctl(fd, request, &bits);
}

std::atomic<ModemControlCall> g_call{&ModemControlIoctl};

// Handshake and toggle leave the line to the tty (or are refused before the line opens).
void Place(uint32_t control, int line, ModemLines& lines) {
    if (control == SerialDcb::kControlEnable) {
        lines.raise |= line;
    } else if (control == SerialDcb::kControlDisable) {
        lines.drop |= line;
    }
}

}  // namespace

ModemLines SerialDcbModemLines(const SerialDcb& dcb) {
    ModemLines lines;
    Place(dcb.DtrControl(), TIOCM_DTR, lines);
    Place(dcb.RtsControl(), TIOCM_RTS, lines);
    return lines;
}

bool ApplyModemLines(int fd, const ModemLines& lines) {
    // The pointer is loaded once, so raise and drop go through the same call even if it is
    // replaced meanwhile.
    const ModemControlCall call = g_call.load(std::memory_order_acquire);
    for (const auto& [request, bits] : {std::pair<unsigned long, int>{TIOCMBIS, lines.raise},
                                        std::pair<unsigned long, int>{TIOCMBIC, lines.drop}}) {
        // An empty mask makes no call. errno is read only after a failed call, since a successful
        // one need not reset it.
        if (bits != 0 && call(fd, request, bits) != 0 && errno != ENOTTY && errno != EINVAL) {
            return false;
        }
    }
    return true;
}

ModemControlCall SetModemControlCall(ModemControlCall call) {
    return g_call.exchange(call != nullptr ? call : &ModemControlIoctl, std::memory_order_acq_rel);
}
