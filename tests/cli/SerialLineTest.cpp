#include "cli/SerialLine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct LineCase {
    std::string device;
    std::string refusal;
};

TEST(SerialLineTest, OnlyATerminalDeviceIsASerialLine) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    const LineCase cases[] = {
        {"/dev/null", "not a serial line: /dev/null is no terminal device"},
        {"/dev/zero", "not a serial line: /dev/zero is no terminal device"},
        {"/", "not a serial line: /"},
        {"/no/such/line", "serial line not found: /no/such/line"},
        {terminal, ""},
    };
    for (const LineCase& line : cases) {
        EXPECT_EQ(CheckSerialLine(SerialLine{line.device}), line.refusal) << line.device;
    }
    close(master);
}

}  // namespace
