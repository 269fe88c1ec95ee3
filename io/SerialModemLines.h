#pragma once

#include "io/SerialDcb.h"

// The block's DTR and RTS settings on the tty's modem-control outputs, set once the line
// is open: "disable" drops the line, "enable" raises it. RTS "handshake" is left to the
// tty's hardware flow control (CRTSCTS, see SerialTermios.h), which drives RTS itself.
// Not mappable on Linux, and refused by SerialDcbToTermios: DTR "handshake" (there is no
// DTR/DSR flow control) and RTS "toggle" (RTS high only while sending; only the RS-485 mode
// of some UART drivers does that, beyond termios and the modem-control calls).
struct ModemLines {
    int raise = 0;  // TIOCM_* bits
    int drop = 0;

    bool operator==(const ModemLines& other) const = default;
};

ModemLines SerialDcbModemLines(const SerialDcb& dcb);

// Raises, then drops the lines (TIOCMBIS, TIOCMBIC). A line without modem-control signals,
// such as a pseudo-terminal, refuses the calls with ENOTTY or EINVAL and counts as set;
// false for any other failure.
bool ApplyModemLines(int fd, const ModemLines& lines);

// The modem-control call, ioctl(fd, request, &bits) by default: 0, or -1 with errno.
// Tests replace it to see the calls a pseudo-terminal cannot take; nullptr restores the
// default. Returns the call that was in force.
using ModemControlCall = int (*)(int fd, unsigned long request, int bits);
ModemControlCall SetModemControlCall(ModemControlCall call);
