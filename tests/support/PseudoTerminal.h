#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "io/SerialDevicePath.h"

namespace testsupport {

// A pseudo-terminal pair whose slave is the device of one COM number while the object lives;
// every other COM number has no device. The test plays the device on the master.
class PseudoTerminal {
public:
    explicit PseudoTerminal(int com) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0) << "posix_openpt";
        EXPECT_EQ(grantpt(master_), 0) << "grantpt";
        EXPECT_EQ(unlockpt(master_), 0) << "unlockpt";
        const char* slave = master_ >= 0 ? ptsname(master_) : nullptr;
        EXPECT_NE(slave, nullptr) << "ptsname";
        com_ = com;
        slave_ = slave != nullptr ? slave : "";
        previous_ = SetSerialPathSource(&Path);
    }
    ~PseudoTerminal() {
        SetSerialPathSource(previous_);
        slave_.clear();
        HangUp();
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return master_; }
    // Closes the master, as a device that goes away.
    void HangUp() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

private:
    static std::string Path(int port) {
        return port == com_ ? slave_ : "/nonexistent/ttyQDM" + std::to_string(port);
    }

    // The path source is a plain function, so the pair it names lives here; one pair at a time.
    static inline int com_ = -1;
    static inline std::string slave_;
    int master_ = -1;
    SerialPathSource previous_ = nullptr;
};

}  // namespace testsupport
