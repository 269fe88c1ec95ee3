/*
 * Tests how a planned update is held back while a device still waits for its restart.
 * KeepPendingImages gets the plan, the images, the state records and the current time, and changes
 * the plan in place. Each case plans one ARM update for one device and varies the records, the
 * uptime or the time since sending. The second test covers UtcTimeMs, which turns a record's time
 * into the milliseconds this comparison needs.
 */
#include "cli/manifest/RebootPending.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kArmSlot = 1;
constexpr const char* kSerialNo = "005.000001";
constexpr const char* kSentAt = "2026-12-15T10:00:00.000Z";
const int64_t kSentMs = UtcTimeMs(kSentAt);

PlannedDevice UpdateOfArm(uint32_t uptime_s) {
    PlannedDevice device;
    device.entry.reading.serialNo = kSerialNo;
    device.entry.reading.uptimeS = uptime_s;
    device.decision.decision = Decision::kUpdate;
    device.decision.images = {ImageDecision{kArmSlot, 0, Decision::kUpdate, 1, 2, ""}};
    return device;
}

// The defaults fit the planned image and the device of UpdateOfArm, so a case spells out only what
// differs.
StateRecord Arm(const std::string& outcome, const std::string& sha256 = "aa",
                const std::string& serial_no = kSerialNo) {
    return StateRecord{"10.0.0.1:6666", serial_no, "ARM", sha256, outcome, kSentAt};
}

struct PendingCase {
    const char* what;
    std::vector<StateRecord> records;
    uint32_t uptime_s;
    int64_t since_sent_ms;
    bool pending;
};

TEST(RebootPendingTest, AnImageSentToTheSameUnitThatHasNotRestartedSinceIsNotSentAgain) {
    const std::vector<PlannedImage> images = {
        PlannedImage{kArmSlot, "arm.bin", std::make_shared<const std::vector<uint8_t>>(1, 0), "aa"}};
    // A device up for 60 s when the image went out 30 s ago has not restarted since. At 31 s since
    // sending, an uptime of 30 s still counts as running, because one second is allowed for
    // rounding, while 29 s means a restart. Uptime 0 is expected not to hold the update back, even
    // with 0 ms gone. A later FAILED record cancels an earlier OK, but a later "current" does not.
    const PendingCase cases[] = {
        {"sent, running since before", {Arm("OK")}, 60, 30000, true},
        {"sent, running for as long (the seconds rounded)", {Arm("OK")}, 30, 31000, true},
        {"sent, restarted since", {Arm("OK")}, 29, 31000, false},
        {"sent, uptime left 0", {Arm("OK")}, 0, 0, false},
        {"nothing recorded", {}, 60, 30000, false},
        {"another image sent", {Arm("OK", "bb")}, 60, 30000, false},
        {"sent to another unit", {Arm("OK", "aa", "005.000002")}, 60, 30000, false},
        {"the send failed", {Arm("FAILED")}, 60, 30000, false},
        {"sent, then a send failed", {Arm("OK"), Arm("FAILED")}, 60, 30000, false},
        {"sent, then recorded current", {Arm("OK"), Arm("current")}, 60, 30000, true},
    };
    for (const PendingCase& c : cases) {
        std::vector<PlannedDevice> devices = {UpdateOfArm(c.uptime_s)};
        KeepPendingImages(devices, images, c.records, kSentMs + c.since_sent_ms);
        const ImageDecision& arm = devices[0].decision.images[0];
        EXPECT_EQ(arm.decision, c.pending ? Decision::kCurrent : Decision::kUpdate) << c.what;
        // The device has this one image, so its own decision must follow the image's; otherwise it
        // would still count as an update with nothing to send.
        EXPECT_EQ(devices[0].decision.decision, arm.decision) << c.what;
        EXPECT_EQ(arm.reason, c.pending ? "ARM sent, reboot pending (state file)" : "") << c.what;
    }
}

TEST(RebootPendingTest, ARecordsTimeIsReadOnlyInItsOwnForm) {
    EXPECT_EQ(UtcTimeMs("1970-01-01T00:00:01.250Z"), 1250);
    EXPECT_GT(UtcTimeMs(UtcTimeNow()), UtcTimeMs("2026-01-01T00:00:00.000Z"));
    // In turn: empty, without milliseconds, without the Z, and with a character after the Z. Each
    // gives -1, so a malformed time cannot pass for a real one.
    for (const char* text :
         {"", "2026-12-15T10:00:00Z", "2026-12-15T10:00:00.000", "2026-12-15T10:00:00.000Zx"}) {
        EXPECT_EQ(UtcTimeMs(text), -1) << text;
    }
}

}  // namespace
