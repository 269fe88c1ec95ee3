/*
 * Checks that the program path is absolute, names the test executable, and gives way to an
 * injected path until that one is cleared again.
 */
#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ProgramPathTest, RealPathIsThisExecutableAndTheTestPathReplacesItUntilCleared) {
    const std::string real = platform::ProgramPath();
    EXPECT_EQ(std::filesystem::path(real).filename(), "platform_tests");
    EXPECT_TRUE(std::filesystem::path(real).is_absolute());

    platform::SetProgramPath("/opt/tools/Updater");
    EXPECT_EQ(platform::ProgramPath(), "/opt/tools/Updater");
    platform::SetProgramPath("");
    EXPECT_EQ(platform::ProgramPath(), real);
}

}  // namespace
