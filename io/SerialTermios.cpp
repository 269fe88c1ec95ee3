/*
 * Translates a serial settings block into Linux termios settings. The helpers look up the rate,
 * character size and parity bits and report what has no equivalent. SerialDcbToTermios makes every
 * check before it writes to the caller's structure, so a refused block leaves that structure
 * unchanged.
 */
#include "io/SerialTermios.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

constexpr std::array<std::pair<uint32_t, speed_t>, 30> kBitRates = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

// Only exact rates from the table match, with no rounding to a neighbour: 14400 is refused. The
// speed_t constants are codes and need not equal the rate, hence the table.
bool SpeedFor(uint32_t baud_rate, speed_t& speed) {
    for (const auto& [rate, code] : kBitRates) {
        if (rate == baud_rate) {
            speed = code;
            return true;
        }
    }
    return false;
}

bool CharacterSize(uint8_t data_bits, tcflag_t& size) {
    switch (data_bits) {
        case 5:
            size = CS5;
            return true;
        case 6:
            size = CS6;
            return true;
        case 7:
            size = CS7;
            return true;
        case 8:
            size = CS8;
            return true;
        default:
            return false;
    }
}

// CMSPAR makes the parity bit constant, and PARODD then picks its value: with it the bit is 1
// (mark), without it 0 (space).
bool ParityFlags(uint8_t parity, tcflag_t& flags) {
    switch (parity) {
        case SerialDcb::kParityNone:
            flags = 0;
            return true;
        case SerialDcb::kParityOdd:
            flags = PARENB | PARODD;
            return true;
        case SerialDcb::kParityEven:
            flags = PARENB;
            return true;
        case SerialDcb::kParityMark:
            flags = PARENB | CMSPAR | PARODD;
            return true;
        case SerialDcb::kParitySpace:
            flags = PARENB | CMSPAR;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool SerialDcbToTermios(const SerialDcb& dcb, termios& settings) {
    speed_t speed = B0;
    tcflag_t size = 0;
    tcflag_t parity = 0;
    if (!SpeedFor(dcb.baud_rate, speed) || !CharacterSize(dcb.byte_size, size) ||
        !ParityFlags(dcb.parity, parity)) {
        return false;
    }
    // This also refuses stop_bits values outside the three defined ones.
    if (dcb.stop_bits != SerialDcb::kOneStopBit && dcb.stop_bits != SerialDcb::kTwoStopBits) {
        return false;
    }
    const bool dsr_flow =
        (dcb.flags & SerialDcb::kFlagOutxDsrFlow) != 0 || dcb.DtrControl() == SerialDcb::kControlHandshake;
    if (dsr_flow || dcb.RtsControl() == SerialDcb::kControlToggle) {
        return false;
    }
    const bool software_flow = (dcb.flags & (SerialDcb::kFlagOutX | SerialDcb::kFlagInX)) != 0;
    // With equal characters the tty could not tell a stop from a start. Without software flow the
    // pair is not used, so equal values pass.
    if (software_flow && dcb.xon_char == dcb.xoff_char) {
        return false;
    }

    cfmakeraw(&settings);
    // cfmakeraw sets 8 data bits without parity but leaves other bits of the tty's earlier state,
    // such as CSTOPB and CRTSCTS. They are cleared here so that the result depends on the block
    // alone.
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CREAD turns the receiver on. CLOCAL ignores the carrier line, so a device that does not
    // drive it still works.
    settings.c_cflag |= CREAD | CLOCAL | size | parity;
    if (dcb.stop_bits == SerialDcb::kTwoStopBits) {
        settings.c_cflag |= CSTOPB;
    }
    const bool hardware_flow =
        (dcb.flags & SerialDcb::kFlagOutxCtsFlow) != 0 || dcb.RtsControl() == SerialDcb::kControlHandshake;
    if (hardware_flow) {
        settings.c_cflag |= CRTSCTS;
    }
    settings.c_iflag &= ~(INPCK | IXON | IXOFF);
    // PARENB alone makes the tty send and expect a parity bit; INPCK is what makes it check that
    // bit on input.
    if ((dcb.flags & SerialDcb::kFlagParityCheck) != 0 && dcb.parity != SerialDcb::kParityNone) {
        settings.c_iflag |= INPCK;
    }
    if ((dcb.flags & SerialDcb::kFlagOutX) != 0) {
        settings.c_iflag |= IXON;
    }
    if ((dcb.flags & SerialDcb::kFlagInX) != 0) {
        settings.c_iflag |= IXOFF;
    }
    if (software_flow) {
        settings.c_cc[VSTART] = static_cast<cc_t>(dcb.xon_char);
        settings.c_cc[VSTOP] = static_cast<cc_t>(dcb.xoff_char);
    }
    // With both at 0 a read returns at once, with 0 bytes when nothing has arrived. This has to
    // follow cfmakeraw, which sets VMIN to 1.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return true;
}
