/*
 * Runs a connection over a serial tty. Open stores the parameters, opens and configures the line
 * through OpenPort, and only then starts the receive thread. Run waits on the line and the stop
 * event and passes input on through PumpReceived, while Send writes straight to the descriptor
 * from the caller's thread. Close ends the thread before the descriptor goes away, because Run
 * uses port_fd_ without a lock.
 */
#include "io/Serial_UECP_IO_2.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/DescriptorWrite.h"
#include "io/PollEvent.h"
#include "io/SerialDevicePath.h"
#include "io/SerialModemLines.h"
#include "io/SerialTermios.h"

namespace {
constexpr short kLineGone = POLLHUP | POLLERR | POLLNVAL;
}  // namespace

Serial_UECP_IO_2::Serial_UECP_IO_2(FrameReader* sink) : UECP_IO(sink) {}

Serial_UECP_IO_2::~Serial_UECP_IO_2() {
    // The qualified name states that this class's own Close runs, as virtual calls in a destructor
    // do not reach a derived class.
    Serial_UECP_IO_2::Close(true);
}

ResultCode Serial_UECP_IO_2::Open(const SIO_ConnectionParams& params) {
    const ResultCode set = SetParams(params);
    if (set != Result::kOk) {
        return set;
    }
    SetOpen(false);
    ResetSendQueue();
    port_ = static_cast<uint16_t>(params.port);
    dcb_ = params.dcb;
    ResultCode result = OpenPort();
    if (result == Result::kOk) {
        SetOpen(true);
        if (!Start()) {
            // Without a receive thread the line is of no use, so it is closed again, which also
            // resets port_fd_ and lets a later Open try afresh.
            SetOpen(false);
            ClosePort();
            result = Result::kConnect;
        }
    }
    if (params.open_in_thread != 0) {
        NotifyOpenResult(result);
    }
    return result;
}

ResultCode Serial_UECP_IO_2::OpenPort() {
    if (port_fd_ >= 0) {
        return Result::kDeviceAlreadyOpen;
    }
    const std::string path = SerialDevicePath(port_);
    // O_NONBLOCK keeps open from waiting for a carrier signal, and O_NOCTTY keeps the tty from
    // becoming the controlling terminal of the process.
    port_fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port_fd_ < 0) {
        return Result::kConnect;
    }
    // The chain stops at the first failure, so its order matters: the line is claimed before its
    // settings are touched, tcgetattr supplies the state that SerialDcbToTermios edits, and DTR
    // and RTS change only once the new settings are in force.
    termios settings{};
    // Exclusive: the tty refuses further opens, and the lock also keeps out privileged
    // processes that honour it.
    const bool usable = ioctl(port_fd_, TIOCEXCL) == 0 && flock(port_fd_, LOCK_EX | LOCK_NB) == 0 &&
                        tcgetattr(port_fd_, &settings) == 0 && SerialDcbToTermios(dcb_, settings) &&
                        tcsetattr(port_fd_, TCSANOW, &settings) == 0 &&
                        ApplyModemLines(port_fd_, SerialDcbModemLines(dcb_));
    if (!usable) {
        // Closing puts port_fd_ back to -1; otherwise the next OpenPort would answer
        // kDeviceAlreadyOpen.
        ClosePort();
        return Result::kConnect;
    }
    return Result::kOk;
}

void Serial_UECP_IO_2::ClosePort() {
    if (port_fd_ >= 0) {
        // A pseudo-terminal keeps the exclusive flag past the close; give the line back.
        ioctl(port_fd_, TIOCNXCL);
        close(port_fd_);
        port_fd_ = -1;
    }
}

void Serial_UECP_IO_2::Close(bool /*immediate*/) {
    Stop();
    ClosePort();
    SetOpen(false);
}

void Serial_UECP_IO_2::Run() {
    while (!IsStopRequested()) {
        const int events = WaitForDescriptor(port_fd_, POLLIN, &StopEvent(), -1);
        if (events == kWaitStopped) {
            break;
        }
        // Input is handled before the hang-up test, because poll can report both at once and the
        // last bytes would otherwise be dropped.
        if ((events & POLLIN) != 0) {
            PumpReceived();
        }
        // A vanished line (unplugged adapter, closed pseudo-terminal) would report this
        // forever: tell the sink once and stop waiting on it.
        if ((events & kLineGone) != 0) {
            OnDisconnected();
            break;
        }
    }
    SignalStopEvent();
}

ResultCode Serial_UECP_IO_2::Send(const uint8_t* bytes, int32_t count) {
    const UECP_IO_ConnectionParams* params = GetParams();
    if (params == nullptr) {
        return Result::kDeviceNotOpen;
    }
    // A short count covers a timeout and a write failure alike, and both are reported as
    // kSendTimeout. Part of the bytes may already have left by then.
    if (WriteWithin(port_fd_, DescriptorKind::kTty, bytes, count, params->send_timeout) < count) {
        OnSendError();
        return Result::kSendTimeout;
    }
    return Result::kOk;
}

int32_t Serial_UECP_IO_2::RawWrite(const uint8_t* /*bytes*/, int32_t /*count*/) {
    return 0;
}

int32_t Serial_UECP_IO_2::RawRead(uint8_t* buffer, int32_t size) {
    const ssize_t got = read(port_fd_, buffer, static_cast<size_t>(size));
    if (got < 0) {
        // An empty line or an interrupted read is no error and counts as 0 bytes; only other
        // errors give kRawReadFailed.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : kRawReadFailed;
    }
    return static_cast<int32_t>(got);
}
