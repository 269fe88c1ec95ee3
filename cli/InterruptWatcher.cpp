/*
 * Turns SIGINT and SIGTERM into a callback on an ordinary thread, where code barred from signal
 * handlers may run. The signals are read from a signalfd, and an eventfd tells the thread to stop.
 * BlockInterrupts has to run before other threads start: they inherit the mask, and a thread
 * without it would take the signal's default action.
 */
#include "cli/InterruptWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

sigset_t InterruptWatcher::Signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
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
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
    const uint64_t stop = 1;
    // An eventfd counter this low always takes the write.
    const ssize_t written = write(stopFd_, &stop, sizeof(stop));
    static_cast<void>(written);
    thread_.join();
    // Closed only after the join, since Watch polls both descriptors until it returns.
    close(signalFd_);
    close(stopFd_);
}

void InterruptWatcher::Watch() {
    std::array<pollfd, 2> waits{pollfd{signalFd_, POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
    // Waits without a timeout. A stop request wins over a signal that arrives with it, so the
    // callback is then not called.
    while (poll(waits.data(), waits.size(), -1) >= 0 && (waits[1].revents & POLLIN) == 0) {
        signalfd_siginfo info{};
        if ((waits[0].revents & POLLIN) != 0 && read(signalFd_, &info, sizeof(info)) == sizeof(info)) {
            interrupted_ = true;
            onInterrupt_();
        }
    }
}
