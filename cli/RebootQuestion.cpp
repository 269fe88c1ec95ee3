#include "cli/RebootQuestion.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr uint64_t kCancelled = 1;

bool IsYes(const std::string& answer) {
    for (char c : answer) {
        if (c != ' ' && c != '\t') {
            return c == 'y' || c == 'Y' || c == 'j' || c == 'J';
        }
    }
    return false;
}

}  // namespace

RebootQuestion::RebootQuestion(RebootChoice choice)
    : choice_(choice),
      terminal_(isatty(STDIN_FILENO) == 1),
      cancelFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

RebootQuestion::~RebootQuestion() {
    if (cancelFd_ >= 0) {
        close(cancelFd_);
    }
}

bool RebootQuestion::Ask(const std::string& device, std::string_view question) {
    if (choice_ != RebootChoice::kAsk) {
        return choice_ == RebootChoice::kAlways;
    }
    if (!terminal_) {
        return false;
    }
    const std::lock_guard<std::mutex> guard(askLock_);
    if (reporter_ != nullptr) {
        reporter_->QuestionOpened();
    }
    std::fprintf(stderr, "%s: %.*s [y/N] ", device.c_str(), static_cast<int>(question.size()),
                 question.data());
    std::fflush(stderr);
    std::string answer;
    const bool answered = ReadAnswer(answer);
    if (!answered) {
        std::fputs("\n", stderr);
    }
    if (reporter_ != nullptr) {
        reporter_->QuestionClosed();
    }
    return answered && IsYes(answer);
}

void RebootQuestion::Cancel() {
    const uint64_t value = kCancelled;
    if (write(cancelFd_, &value, sizeof(value)) < 0) {
        return;  // already signalled as far as the counter goes
    }
}

bool RebootQuestion::ReadAnswer(std::string& answer) {
    std::array<pollfd, 2> waits{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{cancelFd_, POLLIN, 0}};
    for (;;) {
        if (poll(waits.data(), waits.size(), -1) < 0 || (waits[1].revents & POLLIN) != 0) {
            return false;
        }
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        answer.push_back(c);
    }
}
