/*
 * Pushes a block of bytes through a descriptor that may take only part of it at a time.
 * WriteWithin alternates write attempts with waits until all is written or the time is up, and one
 * timer covers the whole call. A short count is its only sign of failure: if 6 of 10 bytes leave
 * before the time-out, it returns 6.
 */
#include "io/DescriptorWrite.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "io/IOHook.h"
#include "io/MsTimer.h"
#include "io/PollEvent.h"

namespace {
// Pause after a hard error (broken link, no descriptor): the attempt is repeated until the
// time-out, as a send always is, without burning a core meanwhile.
constexpr int32_t kRetryPauseMs = 1;
}  // namespace

int32_t WriteWithin(int fd, DescriptorKind kind, const uint8_t* bytes, int32_t count, int32_t timeout_ms) {
    const MsTimer timer;
    int32_t written = 0;
    while (written < count) {
        const size_t left = static_cast<size_t>(count - written);
        const ssize_t result = kind == DescriptorKind::kSocket ? send(fd, bytes + written, left, MSG_NOSIGNAL)
                                                               : write(fd, bytes + written, left);
        // Progress is followed by another attempt at once, without looking at the clock.
        if (result > 0) {
            IOHookRegistry::Global().Notify(bytes + written, static_cast<int32_t>(result),
                                            IOHook::kDirectionSent);
            written += static_cast<int32_t>(result);
            continue;
        }
        const bool would_block = result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        const int32_t remaining = timer.Remaining(timeout_ms);
        // Checked only after an attempt, so a time-out of 0 still gets one try at writing.
        if (remaining == 0) {
            break;
        }
        if (would_block) {
            // The result can be ignored: whatever ended the wait, the next write attempt and the
            // timer decide.
            WaitForDescriptor(fd, POLLOUT, nullptr, remaining);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(remaining, kRetryPauseMs)));
        }
    }
    return written;
}
