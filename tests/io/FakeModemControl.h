#pragma once

#include <cerrno>
#include <utility>
#include <vector>

#include "io/SerialModemLines.h"

// Stands in for the modem-control call while it lives, which a pseudo-terminal refuses;
// records each call and answers it with success or with the given errno.
class FakeModemControl {
public:
    using Call = std::pair<unsigned long, int>;  // request, TIOCM_* bits

    explicit FakeModemControl(int fail_errno = 0) {
        calls_.clear();
        fail_errno_ = fail_errno;
        previous_ = SetModemControlCall(&Record);
    }
    ~FakeModemControl() { SetModemControlCall(previous_); }
    FakeModemControl(const FakeModemControl&) = delete;
    FakeModemControl& operator=(const FakeModemControl&) = delete;

    const std::vector<Call>& Calls() const { return calls_; }

private:
    static int Record(int /*fd*/, unsigned long request, int bits) {
        calls_.emplace_back(request, bits);
        if (fail_errno_ != 0) {
            errno = fail_errno_;
            return -1;
        }
        return 0;
    }

    // Only the test's thread opens lines.
    static inline std::vector<Call> calls_;
    static inline int fail_errno_ = 0;
    ModemControlCall previous_ = nullptr;
};
