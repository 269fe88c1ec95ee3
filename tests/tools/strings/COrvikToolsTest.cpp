/*
 * Checks how a kernel release string becomes a version pair, and that start-up accepts a system
 * that meets the strictest requirement.
 */
#include "tools/strings/COrvikTools.h"

#include <gtest/gtest.h>

namespace {

struct ReleaseCase {
    const char* release;
    int major;
    int minor;
};

TEST(COrvikTools, ReadsMajorAndMinorOfTheKernelRelease) {
    // A major number without a minor one is not half accepted: "3" gives 0.0, just like text
    // without digits.
    for (const ReleaseCase& c :
         {ReleaseCase{"6.1.0-18-amd64", 6, 1}, ReleaseCase{"5.10.0", 5, 10}, ReleaseCase{"4.19", 4, 19},
          ReleaseCase{"3", 0, 0}, ReleaseCase{"", 0, 0}, ReleaseCase{"linux", 0, 0}}) {
        SCOPED_TRACE(c.release);
        const COrvikTools::SystemVersion version = COrvikTools::ParseRelease(c.release);
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
    }
}

COrvikTools::SystemVersion Kernel5_10() {
    return {5, 10};
}

TEST(COrvikTools, InitializeReturnsForTheOldestAcceptedRelease) {
    const COrvikTools::SystemVersionSource previous = COrvikTools::SetSystemVersionSource(&Kernel5_10);
    // Starts one below the table, so the out-of-range index -1 must be accepted for 5.10 too.
    for (int oldest = -1; oldest <= COrvikTools::kOldestSystems; ++oldest) {
        COrvikTools::Initialize(oldest);
    }
    COrvikTools::SetSystemVersionSource(previous);
    EXPECT_TRUE(COrvikTools::IsInitialized());
}

}  // namespace
