/*
 * Runs one status poll against a device that refuses a chosen number of reads before it delivers a
 * status record. A refused read is repeated, up to four reads in all, and each read adds one line
 * to the messages of the job. The record then decides whether the job goes on, is completed or has
 * failed, and the thread object keeps the last result and the device's error.
 */
#include "update/FwPollStatus.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "tests/update/FwTestSupport.h"
#include "uecp/core/BigEndian.h"
#include "update/FwDeviceItems.h"
#include "update/FwThread.h"
#include "update/MyMessageHandler.h"

namespace {

constexpr int32_t kReadTimeoutMs = 5000;
constexpr uint8_t kNackCode = 6;
constexpr uint32_t kArm = 2;

// The record lists the status words in wire order: word 1 is the total size, 2 the received size,
// 4 the state, 5 the error code and 6 the flash progress.
struct PollCase {
    const char* name;
    int32_t failed_reads;  // negative acknowledgements before the record is answered
    std::array<uint32_t, 7> record;
    std::vector<const char*> lines;  // "nack" stands for the line of a refused read
    int32_t result;
    int32_t device_error;
};

void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

class PollStatusTest : public testing::TestWithParam<PollCase> {};

TEST_P(PollStatusTest, AddsOneLinePerReadAndTellsTheJobHowToGoOn) {
    const PollCase& c = GetParam();
    std::vector<uint8_t> record(FwStatus::kBytes);
    for (size_t i = 0; i < c.record.size(); ++i) {
        Uecp::StoreBe32(record.data() + 4 * i, c.record[i]);
    }
    // Atomic, because the peer's script counts while the test thread is inside PollStatus().
    std::atomic<int32_t> reads{0};
    ScriptedPeer peer;
    peer.SetScript(fwtest::DataDevice(
        [&record](uint32_t /*data_id*/) {
            return fwtest::DataAnswer(DATA_ID_FW_STATUS, FwStatus::kBytes, record);
        },
        [&reads, &c](const PeerFrame& /*request*/) {
            // With three failed reads, requests one to three are refused and the fourth gets 0,
            // the positive code that lets DataDevice() send the record.
            return ++reads <= c.failed_reads ? kNackCode : uint8_t{0};
        }));
    MyMessageHandler handler;
    handler.SetTcpParams(peer.Params(kReadTimeoutMs));
    ASSERT_EQ(handler.Open(), Result::kOk);
    FwThread thread;
    FwSettings settings;
    // Shortens the default of 20 ms between two attempts.
    settings.status_retry_pause_ms = 1;
    thread.SetSettings(settings);

    EXPECT_EQ(PollStatus(handler, thread, kArm), c.result);

    const std::string nack = std::string("UECP_IO_Error: ") + ResultCodeName(ResultFromAckCode(kNackCode));
    std::vector<std::string> expected;
    for (const char* line : c.lines) {
        expected.push_back(std::string(line) == "nack" ? nack : line);
    }
    EXPECT_EQ(thread.TakeMessages(), expected);
    // One read more than were refused, but at most four: 0 gives 1, 3 gives 4, and 4 stays at 4.
    EXPECT_EQ(reads.load(), std::min(c.failed_reads + 1, 4));
    EXPECT_EQ(thread.GetDeviceError(), c.device_error);
    // A refusal is kept as the last result only if no attempt succeeded. An error reported inside
    // the record leaves it at kOk, because the read itself worked.
    EXPECT_EQ(thread.GetLastResult(), c.failed_reads >= 4 ? ResultFromAckCode(kNackCode) : Result::kOk);
}

// In "DeviceError", 0xFFFFFFF5 read as a signed number is -11. It takes precedence over state 1,
// so no progress line appears although 408 of 1000 bytes have arrived.
INSTANTIATE_TEST_SUITE_P(
    Records, PollStatusTest,
    testing::Values(
        PollCase{"Sending", 0, {0, 1000, 408, 0, 1, 0, 0}, {"sending data: 40%"}, kPollContinue, 0},
        PollCase{"Completed", 0, {0, 1000, 1000, 0, 4, 0, 1000}, {"flashing completed."}, kPollCompleted, 0},
        PollCase{"UnknownState", 0, {0, 1000, 0, 0, 7, 0, 0}, {"?"}, kPollContinue, 0},
        PollCase{
            "DeviceError", 0, {0, 1000, 408, 0, 1, 0xFFFFFFF5, 0}, {"ZEL-Error : -11"}, kPollFailed, -11},
        PollCase{"OneFailedRead", 1, {0, 0, 0, 0, 0, 0, 0}, {"nack", "waiting"}, kPollContinue, 0},
        PollCase{"ThreeFailedReads",
                 3,
                 {0, 0, 0, 0, 0, 0, 0},
                 {"nack", "nack", "nack", "waiting"},
                 kPollContinue,
                 0},
        PollCase{
            "FourFailedReads", 4, {0, 0, 0, 0, 0, 0, 0}, {"nack", "nack", "nack", "nack"}, kPollFailed, 0}),
    [](const testing::TestParamInfo<PollCase>& param_info) { return param_info.param.name; });

}  // namespace
