/*
 * Decides whether a device may reboot, from the command line's choice or a typed answer. Ask
 * settles the fixed choices and a missing terminal first, then takes the lock, prompts and waits
 * in ReadAnswer. A wait that ends without a full line counts as no.
 */
#include "cli/RebootQuestion.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The first character that is no space or tab decides, so an empty line is no.
bool IsYes(const std::string& answer) {
    for (char c : answer) {
        if (c != ' ' && c != '\t') {
            return c == 'y' || c == 'Y' || c == 'j' || c == 'J';
        }
    }
    return false;
}

}  // namespace

RebootQuestion::RebootQuestion(RebootChoice choice) : choice_(choice), terminal_(isatty(STDIN_FILENO) == 1) {}

bool RebootQuestion::Ask(const std::string& device, std::string_view question) {
    if (choice_ != RebootChoice::kAsk) {
        return choice_ == RebootChoice::kAlways;
    }
    if (!terminal_) {
        return false;
    }
    // Held until the answer is in. Cancel does not take this lock, otherwise it could not end an
    // open question.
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
    cancelled_.Set();
}

bool RebootQuestion::ReadAnswer(std::string& answer) {
    for (;;) {
        const int ready = WaitForDescriptor(STDIN_FILENO, POLLIN, &cancelled_, -1);
        if (ready == kWaitStopped || ready == kWaitTimedOut) {
            return false;
        }
        char c = 0;
        // Reading single bytes leaves input after the line break for the next question.
        if (read(STDIN_FILENO, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        answer.push_back(c);
    }
}
