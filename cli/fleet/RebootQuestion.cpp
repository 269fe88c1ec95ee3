/*
 * Decides for each device whether it reboots, and tells the reporter what was decided.
 * Cancellation is looked at first, then a settled choice, then whether there is a terminal; only a
 * device that passes all three takes the lock and asks. An "all" answer overwrites the shared
 * choice, which settles it for devices still waiting at the lock. Cancelling takes no lock, so it
 * can end the wait of a question that holds it.
 */
#include "cli/fleet/RebootQuestion.h"

#include <poll.h>
#include <unistd.h>

#include "tools/strings/SystemLanguage.h"

namespace {

constexpr const char* kEnglishQuestion =
    "the device must be restarted to run the new firmware. Reboot it now? "
    "(y yes, n no, a yes to all devices, q no to all devices)";
constexpr const char* kChoices = "[y/N/a/q] ";

}  // namespace

// Only the first character that is not a blank counts: " yes" is a yes, "quit" is a no to all, and
// a line of blanks is a no.
RebootAnswer ReadRebootAnswer(std::string_view line) {
    for (const char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            continue;
        }
        switch (c) {
            case 'y':
            case 'Y':
            case 'j':
            case 'J':
                return RebootAnswer::kYes;
            case 'a':
            case 'A':
                return RebootAnswer::kYesToAll;
            case 'q':
            case 'Q':
                return RebootAnswer::kNoToAll;
            default:
                return RebootAnswer::kNo;
        }
    }
    return RebootAnswer::kNo;
}

RebootQuestion::Terminal RebootQuestion::StandardTerminal() {
    return Terminal{STDIN_FILENO, stderr, isatty(STDIN_FILENO) == 1, SystemLanguage()};
}

RebootQuestion::RebootQuestion(RebootChoice choice, Terminal terminal)
    : choice_(choice), terminal_(std::move(terminal)) {}

bool RebootQuestion::Ask(const std::string& device, std::string_view question) {
    const bool yes = Answer(device, question);
    if (reporter_ != nullptr) {
        reporter_->Rebooting(device, yes);
    }
    return yes;
}

bool RebootQuestion::Answer(const std::string& device, std::string_view question) {
    // After Ctrl-C a device that finished flashing is left as it is, whatever --reboot says.
    if (cancelled_.IsSet()) {
        return false;
    }
    if (choice_ != RebootChoice::kAsk) {
        return choice_ == RebootChoice::kAlways;
    }
    if (!terminal_.isTerminal) {
        return false;
    }
    // Held until the answer is stored, so the next device sees an "all" answer in the check below.
    const std::lock_guard<std::mutex> guard(askLock_);
    // An "all" answer may have come while this device waited for the terminal.
    if (choice_ != RebootChoice::kAsk) {
        return choice_ == RebootChoice::kAlways;
    }
    if (reporter_ != nullptr) {
        reporter_->QuestionOpened();
    }
    std::fprintf(terminal_.output, "%s: %s\n", device.c_str(), kEnglishQuestion);
    if (terminal_.language == "de") {
        // A string_view need not end in a null byte, so its length is passed along.
        std::fprintf(terminal_.output, "%s: %.*s\n", device.c_str(), static_cast<int>(question.size()),
                     question.data());
    }
    std::fputs(kChoices, terminal_.output);
    std::fflush(terminal_.output);
    std::string line;
    const bool answered = ReadLine(line);
    if (!answered) {
        // Without an answer no Enter moved the cursor on, so the prompt's line is ended here.
        std::fputs("\n", terminal_.output);
    }
    if (reporter_ != nullptr) {
        reporter_->QuestionClosed();
    }
    if (!answered) {
        return false;
    }
    switch (ReadRebootAnswer(line)) {
        case RebootAnswer::kYes:
            return true;
        case RebootAnswer::kNo:
            return false;
        case RebootAnswer::kYesToAll:
            choice_ = RebootChoice::kAlways;
            return true;
        case RebootAnswer::kNoToAll:
            choice_ = RebootChoice::kNever;
            return false;
    }
    return false;
}

void RebootQuestion::Cancel() {
    cancelled_.Set();
}

bool RebootQuestion::ReadLine(std::string& line) {
    for (;;) {
        const int ready = WaitForDescriptor(terminal_.input, POLLIN, &cancelled_, -1);
        if (ready == kWaitStopped || ready == kWaitTimedOut) {
            return false;
        }
        char c = 0;
        // One byte at a time, so input typed ahead stays in the descriptor for the next question:
        // "y\nn\n" answers two devices. If input ends before a newline, the line counts as
        // unanswered, even after a "y".
        if (read(terminal_.input, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(c);
    }
}
