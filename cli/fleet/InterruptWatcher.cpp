/*
 * Takes the blocked signals from a signalfd on one thread, so the callback runs as ordinary code
 * and not inside a signal handler. The constructor opens the descriptor before it starts the
 * thread that polls it. The destructor sets the stop event and joins before closing, so the thread
 * never polls a closed descriptor.
 */
#include "cli/fleet/InterruptWatcher.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

sigset_t InterruptWatcher::Signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

void InterruptWatcher::BlockInterrupts() {
    const sigset_t signals = Signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

InterruptWatcher::InterruptWatcher(std::function<void()> on_interrupt)
    : onInterrupt_(std::move(on_interrupt)) {
    const sigset_t signals = Signals();
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
    stop_.Set();
    thread_.join();
    close(signalFd_);
}

void InterruptWatcher::Watch() {
    for (;;) {
        const int ready = WaitForDescriptor(signalFd_, POLLIN, &stop_, -1);
        if (ready == kWaitStopped || ready == kWaitTimedOut) {
            return;
        }
        signalfd_siginfo info{};
        if ((ready & POLLIN) != 0 && read(signalFd_, &info, sizeof(info)) == sizeof(info)) {
            int none = 0;
            // Succeeds only while signal_ is 0: after SIGINT and then SIGTERM, SIGINT stays
            // stored, though the callback runs for both.
            signal_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo));
            onInterrupt_();
        }
    }
}
