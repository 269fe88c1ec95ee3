/*
 * Compares what a device reports before and after an update, to decide whether it restarted,
 * whether the images sent now run, and what does not fit. Reading() builds both sides from shared
 * defaults, so a table row spells out little beyond what it tests. Elapsed times, the reboot flag
 * and expected versions are passed in as plain values, so no device or connection is needed.
 * NotRestartedReason and VerifyFindings return text in which an empty string means nothing to
 * object to, while ImagesSwitched answers with a bool.
 */
#include "cli/device/VerifyStep.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One version part per byte, the most significant first, so kArm + 1 raises the last part alone
// and reads 1.2.0.4.
constexpr uint32_t kArm = 0x01020003;  // 1.2.0.3
constexpr uint32_t kDsp = 0x01000007;  // 1.0.0.7

// The versions come after serial number and type, so a row that changes a version must spell out
// those two as well. The result field keeps its default, which the functions under test take as a
// successful read; a test that needs a failed read overwrites it.
DeviceReading Reading(uint32_t uptime_s, const std::string& serial_no = "005.000001", uint16_t type = 0x0505,
                      uint32_t arm = kArm, uint32_t dsp = kDsp) {
    DeviceReading reading;
    reading.serialNo = serial_no;
    reading.deviceType = type;
    reading.versions = {{"ARM", arm}, {"DSP", dsp}};
    reading.uptimeS = uptime_s;
    return reading;
}

struct RestartCase {
    const char* what;
    uint32_t before_s;
    // Together with before_s this gives the uptime a device that never restarted would show: 600 s
    // plus 8000 ms is 608 s, which 607 s matches within the rounding.
    int64_t since_before_ms;
    uint32_t after_s;
    // A device that restarted cannot have run longer than this. 607 s against 3000 ms is therefore
    // older than the reboot, even if the device was unreachable for a while.
    int64_t since_reboot_ms;
    bool went_away;
    std::string reason;  // how the reason begins; empty: the restart is proven
};

TEST(VerifyStepTest, ARestartIsProvenByUnreachabilityOrAnUptimeThatStartedAgain) {
    const RestartCase cases[] = {
        {"unreachable, then back", 0, 5000, 1, 3000, true, ""},
        {"uptime started again", 600, 8000, 2, 3000, false, ""},
        {"uptime at the limit of the rounding", 10, 5000, 3, 3000, false, ""},
        {"never went down: uptime went on", 600, 8000, 607, 3000, false,
         "it still answers and has been running for 607 s, since before the reboot"},
        {"went away, but its uptime is older than the reboot", 600, 8000, 607, 3000, true,
         "it still answers and has been running for 607 s"},
        // A device may leave its uptime 0: then only unreachability proves anything.
        {"uptime always 0", 0, 8000, 0, 3000, false,
         "it answered throughout and its uptime (0 s, 0 s before the update) does not show a restart"},
        {"uptime 0 before, answering throughout", 0, 8000, 2, 3000, false, "it answered throughout"},
        {"uptime went on by the time since, within the rounding", 1, 2500, 3, 2000, false,
         "it answered throughout"},
    };
    for (const RestartCase& c : cases) {
        // Two rows show the limits. 10 s plus 5 s would be 15 s without a restart, so a reading of
        // 3 s proves one. 1 s plus 2.5 s is 3.5 s, and a reading of 3 s is that same uptime in
        // whole seconds, so it proves nothing.
        const std::string reason = NotRestartedReason(Reading(c.before_s), c.since_before_ms,
                                                      Reading(c.after_s), c.since_reboot_ms, c.went_away);
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "") << c.what;
        } else {
            // rfind from position 0 can match at the start alone, which makes this a prefix test;
            // the words after the prefix stay open.
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
        }
    }
}

// A device that leaves its uptime 0 and is back before the next attempt proves its restart by
// running the new images: every one of them, never a version it kept.
TEST(VerifyStepTest, EveryImageOnANewVersionProvesARestart) {
    VerifyRequest request;
    request.before = Reading(0);
    // These names are the keys of the versions map in the readings; the comparison finds each
    // image's version through them.
    request.images = {"ARM", "DSP"};
    struct Case {
        const char* what;
        DeviceReading after;
        bool switched;
    };
    const Case cases[] = {
        {"both new", Reading(0, "005.000001", 0x0505, kArm + 1, kDsp + 1), true},
        {"one kept", Reading(0, "005.000001", 0x0505, kArm + 1, kDsp), false},
        {"none new", Reading(0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImagesSwitched(request, c.after), c.switched) << c.what;
    }
    // The reading after is the one that counted as switched above, so the false can come only from
    // the failed reading before.
    VerifyRequest unread = request;
    unread.before.result = Result::kReadTimeout;
    EXPECT_FALSE(ImagesSwitched(unread, cases[0].after)) << "nothing to compare with";
    VerifyRequest nothing_sent = request;
    // "Every image is new" would hold trivially for an empty list, so this case has to be refused
    // explicitly.
    nothing_sent.images.clear();
    EXPECT_FALSE(ImagesSwitched(nothing_sent, cases[0].after)) << "no image went in";
}

struct FindingCase {
    const char* what;
    DeviceReading after;
    // While the device has not rebooted, the old image still runs, so an unchanged version is no
    // finding.
    bool rebooted;
    // An image listed here must read exactly this number; for one left out, any change from the
    // reading before is enough.
    std::map<std::string, uint32_t> expected;
    std::string findings;
};

TEST(VerifyStepTest, AnotherIdentityOrAnUnchangedVersionIsAFinding) {
    VerifyRequest request;
    request.before = Reading(100);
    // DSP is not in the list, so its version, the same in all these readings, must not appear
    // among the findings.
    request.images = {"ARM"};
    // Findings are joined with "; " in the order serial number, device type, versions. Types are
    // printed in decimal, 0x0505 as 1285 and 0x0606 as 1542, and a control character in a serial
    // number is escaped, so the byte 0x1B comes out as \x1B.
    const FindingCase cases[] = {
        {"the updated image runs", Reading(1, "005.000001", 0x0505, kArm + 1), true, {}, ""},
        {"versions frozen", Reading(1), true, {}, "ARM still reads 1.2.0.3"},
        {"not rebooted: the old one still runs", Reading(1), false, {}, ""},
        {"another serial number",
         Reading(1, "005.999999", 0x0505, kArm + 1),
         true,
         {},
         "the serial number changed from 005.000001 to 005.999999"},
        {"another device type",
         Reading(1, "005.000001", 0x0606, kArm + 1),
         true,
         {},
         "the device type changed from 1285 to 1542"},
        {"everything at once",
         Reading(1, "x\x1b", 0x0606),
         true,
         {},
         "the serial number changed from 005.000001 to x\\x1B; the device type changed from 1285 to 1542; "
         "ARM "
         "still reads 1.2.0.3"},
        {"the expected version", Reading(1, "005.000001", 0x0505, kArm + 2), true, {{"ARM", kArm + 2}}, ""},
        {"another version than expected",
         Reading(1, "005.000001", 0x0505, kArm + 1),
         true,
         {{"ARM", kArm + 2}},
         "ARM reads 1.2.0.4 after the update, expected 1.2.0.5"},
    };
    for (const FindingCase& c : cases) {
        // All rows share one request, so both fields are set anew each time; before and images
        // stay as they are.
        request.rebooted = c.rebooted;
        request.expected = c.expected;
        EXPECT_EQ(VerifyFindings(request, c.after), c.findings) << c.what;
    }
    // A version the device left 0 before proves nothing either way.
    request.before = Reading(100, "005.000001", 0x0505, 0);
    request.rebooted = true;
    request.expected.clear();
    EXPECT_EQ(VerifyFindings(request, Reading(1, "005.000001", 0x0505, 0)), "");
}

// A verify that could not compare has proven nothing: without a reading before, only the
// versions a manifest expects can be compared, and only after a reboot.
TEST(VerifyStepTest, WithoutAReadingBeforeOnlyExpectedVersionsCanPass) {
    VerifyRequest request;
    // The result alone marks this reading as failed.
    request.before.result = Result::kConnect;
    request.images = {"ARM", "DSP"};
    // Ends at the bracket because what follows it is not compared here.
    const std::string nothing = "nothing could be compared: the device could not be read before the update (";
    struct Case {
        const char* what;
        bool rebooted;
        std::map<std::string, uint32_t> expected;
        DeviceReading after;
        std::string findings;  // how they begin
    };
    const Case cases[] = {
        {"frozen, nothing expected", true, {}, Reading(1), nothing},
        {"changed, nothing expected",
         true,
         {},
         Reading(1, "005.000001", 0x0505, kArm + 1, kDsp + 1),
         nothing},
        {"one of two expected",
         true,
         {{"ARM", kArm + 1}},
         Reading(1, "005.000001", 0x0505, kArm + 1),
         nothing},
        {"not rebooted", false, {{"ARM", kArm + 1}, {"DSP", kDsp + 1}}, Reading(1), nothing},
        {"both expected and read",
         true,
         {{"ARM", kArm + 1}, {"DSP", kDsp + 1}},
         Reading(1, "005.000001", 0x0505, kArm + 1, kDsp + 1),
         ""},
        {"both expected, ARM frozen",
         true,
         {{"ARM", kArm + 1}, {"DSP", kDsp + 1}},
         Reading(1, "005.000001", 0x0505, kArm, kDsp + 1),
         "ARM reads 1.2.0.3 after the update, expected 1.2.0.4"},
    };
    for (const Case& c : cases) {
        request.rebooted = c.rebooted;
        request.expected = c.expected;
        const std::string findings = VerifyFindings(request, c.after);
        EXPECT_EQ(findings.substr(0, c.findings.size()), c.findings) << c.what << ": " << findings;
        // An empty prefix matches any text, so the line above would let unwanted findings through
        // in the row that expects none.
        EXPECT_EQ(findings.empty(), c.findings.empty()) << c.what;
    }
}

// The report names only what changed; a reading missing on either side gives nothing.
TEST(VerifyStepTest, VersionsTextNamesWhatChanged) {
    VerifyReport report;
    report.before = Reading(100);
    report.after = Reading(1, "005.000001", 0x0505, kArm + 1);
    // 0x01020003 is 16908291 in decimal. DSP reads the same on both sides and is left out.
    EXPECT_EQ(VersionsText(report), "ARM 1.2.0.3 (16908291) -> 1.2.0.4 (16908292)");
    report.after = Reading(1);
    EXPECT_EQ(VersionsText(report), "unchanged");
    // Without a reading after, the answer must be empty and not "unchanged", which would claim a
    // comparison that never took place.
    report.after.result = Result::kConnect;
    EXPECT_EQ(VersionsText(report), "");
}

}  // namespace
