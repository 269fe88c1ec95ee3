/*
 * Provides an event backed by an eventfd and the poll loop that waits on it together with another
 * descriptor. Set makes the descriptor readable, Reset drains it, and Wait and IsSet go through
 * WaitForDescriptor without consuming the event.
 */
#include "io/PollEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "io/MsTimer.h"

// Non-blocking, so Reset on an event that is not set returns at once.
PollEvent::PollEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PollEvent::~PollEvent() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void PollEvent::Set() {
    const uint64_t one = 1;
    // A full counter means it is already set; nothing else can fail on a valid eventfd.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof(one));
}

void PollEvent::Reset() {
    uint64_t value = 0;
    // One read empties the whole counter, so a single Reset undoes any number of Set calls.
    [[maybe_unused]] const ssize_t got = read(fd_, &value, sizeof(value));
}

bool PollEvent::IsSet() const {
    return Wait(0);
}

bool PollEvent::Wait(int32_t timeout_ms) const {
    return WaitForDescriptor(fd_, POLLIN, nullptr, timeout_ms) > 0;
}

int WaitForDescriptor(int fd, short events, const PollEvent* stop, int32_t timeout_ms) {
    return WaitForDescriptor(fd, events, stop, nullptr, timeout_ms);
}

int WaitForDescriptor(int fd, short events, const PollEvent* stop, const PollEvent* abort,
                      int32_t timeout_ms) {
    const MsTimer timer;
    // poll skips the entries of absent events (descriptor -1).
    pollfd fds[3] = {{fd, events, 0},
                     {stop != nullptr ? stop->Fd() : -1, POLLIN, 0},
                     {abort != nullptr ? abort->Fd() : -1, POLLIN, 0}};
    for (;;) {
        // Worked out anew each round, so a signal that interrupts poll does not restart the full
        // time-out.
        const int wait_ms = timeout_ms < 0 ? -1 : timer.Remaining(timeout_ms);
        const int ready = poll(fds, 3, wait_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return kWaitTimedOut;
        }
        // Checked first, so a stop or abort wins even when fd is ready as well.
        if (fds[1].revents != 0 || fds[2].revents != 0) {
            return kWaitStopped;
        }
        // May include POLLERR or POLLHUP, which poll reports without being asked.
        return fds[0].revents;
    }
}
