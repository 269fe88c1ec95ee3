#pragma once

#include <termios.h>

#include "io/SerialDcb.h"

// Fills a raw-mode termios (reads return at once with what has arrived) with the block's
// bit rate, data bits, parity, stop bits and flow control. False when the block asks for
// something a Linux tty cannot do: a non-standard bit rate, 1.5 stop bits, DSR/DTR
// handshaking, RTS toggling (see SerialModemLines.h), or equal XON/XOFF characters with
// software flow control. CTS output flow and RTS handshaking are one switch on Linux
// (CRTSCTS): either turns on both.
bool SerialDcbToTermios(const SerialDcb& dcb, termios& settings);
