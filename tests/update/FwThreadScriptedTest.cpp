#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/FunctionNames.h"
#include "tests/update/FwTestSupport.h"
#include "uecp/core/BigEndian.h"
#include "update/FwDeviceItems.h"
#include "update/FwThread.h"

// The job against a scripted device whose every request is recorded, for the exact bytes and
// the order of what the job sends.
namespace {

using CUECP::FunctionType;

constexpr int32_t kReadTimeoutMs = 5000;
constexpr int32_t kNeverMs = 1 << 30;
// Where the finish guard must wait its bound out: long beside a scripted device's answers.
constexpr int32_t kGuardReadTimeoutMs = 300;

constexpr uint32_t kArmId = 2;
constexpr uint32_t kFpgaId = 8;

using fwtest::ReportingDevice;
using fwtest::StatusRecord;

// Every status read says the whole image is there and flashing completed.
ScriptedPeer::Script CompletedDevice(uint32_t image_bytes, uint32_t image_id) {
    return ReportingDevice(StatusRecord(image_id, image_bytes, image_bytes, FW_STATE_COMPLETED));
}

// Status reads before the first finish item (all of them without one).
size_t StatusReadsBeforeFinish(const std::vector<PeerFrame>& frames) {
    size_t count = 0;
    for (const PeerFrame& frame : frames) {
        const std::unique_ptr<CUECP::CuecpFunction> request = fwtest::DecodeRequest(frame);
        if (request == nullptr || request->GetMec() != CUECP::FunctionCode::kZelData) {
            continue;
        }
        const uint32_t data_id = fwtest::LongOf(*request, "data_id");
        if (data_id == DATA_ID_FW_FINISH) {
            break;
        }
        count += data_id == DATA_ID_FW_STATUS ? 1 : 0;
    }
    return count;
}

size_t FinishItems(const std::vector<PeerFrame>& frames) {
    size_t count = 0;
    for (const auto& request : fwtest::DataRequests(frames, FunctionType::Set)) {
        count += fwtest::LongOf(*request, "data_id") == DATA_ID_FW_FINISH ? 1 : 0;
    }
    return count;
}

class FwJobScriptedTest : public testing::Test {
protected:
    FwJob MakeJob(int32_t slot, const std::string& path) const {
        FwJob job{};
        EXPECT_TRUE(job.SetHost("127.0.0.1"));
        EXPECT_TRUE(job.SetImagePath(path));
        job.slot = slot;
        job.port = peer_.Port();
        return job;
    }
    // Runs the job on this thread; every frame it sent has been read by the peer afterwards.
    bool Run(FwJob& job, int32_t upload_poll_interval_ms, std::vector<std::string>* lines = nullptr,
             int32_t read_timeout_ms = kReadTimeoutMs, FwJobOutcome* outcome = nullptr) {
        FwThread thread;
        FwSettings settings;
        settings.read_timeout_ms = read_timeout_ms;
        settings.last_chunk_pause_ms = 1;
        settings.upload_poll_interval_ms = upload_poll_interval_ms;
        thread.SetSettings(settings);
        const bool succeeded = thread.UpdateFirmware(job);
        EXPECT_TRUE(peer_.WaitForClosed(1));
        if (lines != nullptr) {
            *lines = thread.TakeMessages();
        }
        if (outcome != nullptr) {
            *outcome = thread.GetOutcome();
        }
        return succeeded;
    }

    ScriptedPeer peer_;
    fwtest::TempDir dir_;
};

TEST_F(FwJobScriptedTest, FpgaChunksCarryTheirHeaderAndTheFinishItemNamesTheImage) {
    peer_.SetScript(CompletedDevice(1000, kFpgaId));
    const std::vector<uint8_t> image = fwtest::Pattern(1000, {0xFD, 0xFE, 0xFF, 0x00, 0x99});
    FwJob job = MakeJob(3, dir_.Write("fpga.bin", image));
    ASSERT_TRUE(Run(job, kNeverMs));
    EXPECT_EQ(job.succeeded, 1);

    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> finish;
    for (const auto& request : fwtest::DataRequests(peer_.Frames(), FunctionType::Set)) {
        const uint32_t data_id = fwtest::LongOf(*request, "data_id");
        EXPECT_EQ(fwtest::LongOf(*request, "offset"), 0U);  // every item fits one piece
        if (data_id == DATA_ID_FW_IMAGE) {
            chunks.push_back(fwtest::BytesOf(*request, "data"));
        } else if (data_id == DATA_ID_FW_FINISH) {
            finish = fwtest::BytesOf(*request, "data");
        }
    }
    ASSERT_EQ(chunks.size(), 5U);
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        const auto offset = static_cast<uint32_t>(204 * i);
        const size_t bytes = i < 4 ? 204 : 184;
        std::vector<uint8_t> expected{0, 0, 0, 8, 0, 0, 0x03, 0xE8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        Uecp::StoreBe32(expected.data() + 8, offset);
        expected.insert(expected.end(), image.begin() + offset, image.begin() + offset + bytes);
        EXPECT_EQ(chunks[i], expected);
    }
    EXPECT_EQ(finish, (std::vector<uint8_t>{0, 0, 0, 8}));
}

struct ScheduleCase {
    const char* name;
    size_t image_bytes;
    int32_t upload_poll_interval_ms;
    std::vector<std::string> requests;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class FwScheduleTest : public FwJobScriptedTest, public testing::WithParamInterface<ScheduleCase> {};

TEST_P(FwScheduleTest, RequestsGoInTheJobsOrder) {
    const ScheduleCase& c = GetParam();
    peer_.SetScript(CompletedDevice(static_cast<uint32_t>(c.image_bytes), kArmId));
    FwJob job = MakeJob(1, dir_.Write("arm.bin", std::vector<uint8_t>(c.image_bytes, 0x42)));
    ASSERT_TRUE(Run(job, c.upload_poll_interval_ms));

    std::vector<std::string> requests;
    for (const PeerFrame& frame : peer_.Frames()) {
        const auto function = fwtest::DecodeRequest(frame);
        ASSERT_NE(function, nullptr);
        const bool get = function->GetType() == FunctionType::Get;
        requests.push_back(std::string(get ? "get " : "set ") +
                           std::to_string(fwtest::LongOf(*function, "data_id")));
    }
    EXPECT_EQ(requests, c.requests);
}

const std::string kSerial = "get 20";
const std::string kStart = "set 2000002";
const std::string kStatus = "get 2000003";
const std::string kFinish = "set 2000004";
const std::string kChunk = "set 2000007";

INSTANTIATE_TEST_SUITE_P(
    Polls, FwScheduleTest,
    testing::Values(ScheduleCase{"NoPollDuringShortUpload",
                                 500,
                                 kNeverMs,
                                 {kSerial, kStart, kStatus, kChunk, kChunk, kChunk, kStatus, kFinish}},
                    ScheduleCase{"PollAfterEveryChunkWhenDue",
                                 500,
                                 0,
                                 {kSerial, kStart, kStatus, kChunk, kStatus, kChunk, kStatus, kChunk, kStatus,
                                  kStatus, kFinish}},
                    ScheduleCase{
                        "EmptyImageSendsNoChunk", 0, kNeverMs, {kSerial, kStart, kStatus, kStatus, kFinish}}),
    [](const testing::TestParamInfo<ScheduleCase>& param_info) { return param_info.param.name; });

TEST_F(FwJobScriptedTest, CancelEndsAStatusReadTheDeviceNeverAnswers) {
    // Acknowledges and answers everything except the status reads after the finish item.
    std::atomic<bool> finished{false};
    peer_.SetScript([&finished, device = CompletedDevice(100, kArmId)](const PeerFrame& request) {
        const auto function = fwtest::DecodeRequest(request);
        const uint32_t data_id = function ? fwtest::LongOf(*function, "data_id") : 0;
        if (data_id == DATA_ID_FW_STATUS && finished) {
            return std::vector<PeerReply>{};
        }
        finished = finished || data_id == DATA_ID_FW_FINISH;
        std::vector<PeerReply> replies = device(request);
        if (data_id == DATA_ID_FW_STATUS) {
            // Not yet completed, so that the job goes on polling after the finish item.
            replies.back().message = ScriptedPeer::MakerAnswer(
                request, fwtest::DataAnswer(data_id, FwStatus::kBytes,
                                            StatusRecord(kArmId, 100, 100, FW_STATE_RECEIVED)));
        }
        return replies;
    });
    FwJob job = MakeJob(1, dir_.Write("arm.bin", std::vector<uint8_t>(100, 0x42)));
    FwThread thread;
    FwSettings settings;
    settings.read_timeout_ms = kNeverMs;  // only the cancel can end the wait
    settings.last_chunk_pause_ms = 1;
    thread.SetSettings(settings);
    thread.SetJob(&job);
    ASSERT_EQ(thread.Create(FwThread::kThreadName), 0);

    // serial, start, status, chunk, status, finish, then the unanswered status read
    ASSERT_TRUE(peer_.WaitForFrames(7));
    thread.Cancel();
    thread.Destroy();

    EXPECT_EQ(job.succeeded, 0);
    const std::vector<std::string> lines = thread.TakeMessages();
    ASSERT_GE(lines.size(), 2U);
    // The aborted read and the poll that then sees the cancel say it once between them.
    EXPECT_EQ(lines[lines.size() - 2], "image transfer completed.");
    EXPECT_EQ(lines.back(), "UECP_IO_Error: IDS_ERR_CANCELLED_BY_USER");
    EXPECT_EQ(peer_.FrameCount(), 7U);
}

// What the status record read after the last chunk of a 1000-byte ARM image says.
struct HeldImageCase {
    const char* name;
    uint32_t first_word;  // the device's own: never decides
    uint32_t total_bytes;
    uint32_t received_bytes;
    int32_t state;
    std::string failure;      // the job's last line; empty: the finish item goes out
    bool read_again = false;  // refused only once the read time-out has passed
};

void PrintTo(const HeldImageCase& c, std::ostream* os) {
    *os << c.name;
}

// A device whose status reads give record(n) for the n-th read (from 1) until the finish item
// came, and flashing completed from then on.
ScriptedPeer::Script FinishingDevice(std::function<std::vector<uint8_t>(int32_t read)> record) {
    auto reads = std::make_shared<std::atomic<int32_t>>(0);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    return fwtest::DataDevice(
        [record, reads, finished](uint32_t data_id) {
            if (data_id == DATA_ID_SERIAL_NO) {
                return fwtest::DataAnswer(data_id, 3, {'A', 'B', '1'});
            }
            return fwtest::DataAnswer(
                data_id, FwStatus::kBytes,
                *finished ? StatusRecord(kArmId, 1000, 1000, FW_STATE_COMPLETED) : record(++*reads));
        },
        [finished](const PeerFrame& request) {
            const std::unique_ptr<CUECP::CuecpFunction> function = fwtest::DecodeRequest(request);
            if (function != nullptr && function->GetType() == FunctionType::Set &&
                fwtest::LongOf(*function, "data_id") == DATA_ID_FW_FINISH) {
                *finished = true;
            }
            return Uecp::kAckPositive;
        });
}

class FwFinishGuardTest : public FwJobScriptedTest, public testing::WithParamInterface<HeldImageCase> {};

TEST_P(FwFinishGuardTest, FinishItemOnlyWhenTheRecordDoesNotProveTheImageIncomplete) {
    const HeldImageCase& c = GetParam();
    peer_.SetScript(FinishingDevice([&c](int32_t /*read*/) {
        return StatusRecord(c.first_word, c.total_bytes, c.received_bytes, c.state);
    }));
    FwJob job = MakeJob(1, dir_.Write("arm.bin", std::vector<uint8_t>(1000, 0x42)));
    std::vector<std::string> lines;
    FwJobOutcome outcome;
    const bool succeeded = Run(job, kNeverMs, &lines, kGuardReadTimeoutMs, &outcome);

    ASSERT_FALSE(lines.empty());
    if (c.failure.empty()) {
        EXPECT_EQ(FinishItems(peer_.Frames()), 1U);
    } else {
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(FinishItems(peer_.Frames()), 0U);
        EXPECT_EQ(lines.back(), c.failure);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.failure), 1);
        EXPECT_EQ(outcome.cause, FwStopCause::kIncompleteImage);
    }
    // The start's poll and the guard's first: a second read of the guard means it waited.
    EXPECT_EQ(StatusReadsBeforeFinish(peer_.Frames()) > 2, c.read_again);
    EXPECT_EQ(outcome.timeoutsWaited, c.read_again ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, FwFinishGuardTest,
    testing::Values(HeldImageCase{"WholeImage", kArmId, 1000, 1000, FW_STATE_RECEIVING, ""},
                    // The first word is the device's own: 0, another image's id or anything else.
                    HeldImageCase{"FirstWordZero", 0, 1000, 1000, FW_STATE_RECEIVING, ""},
                    HeldImageCase{"FirstWordOtherImage", kFpgaId, 1000, 1000, FW_STATE_RECEIVING, ""},
                    HeldImageCase{"FirstWordOwnValue", 0xA5C3E1F0, 1000, 1000, FW_STATE_RECEIVING, ""},
                    // A device may leave the total 0.
                    HeldImageCase{"TotalLeftZero", kArmId, 0, 1000, FW_STATE_RECEIVING, ""},
                    // Any state but waiting or receiving proves nothing missing: the finish item
                    // goes out as specified, whatever the count (one the protocol does not name too).
                    HeldImageCase{"ReceivedShortOfTheCount", kArmId, 1000, 816, FW_STATE_RECEIVED, ""},
                    HeldImageCase{"UnnamedStateShortOfTheCount", kArmId, 1000, 816, 7, ""},
                    HeldImageCase{"UnnamedStateNothingCounted", kArmId, 0, 0, 5, ""},
                    HeldImageCase{"FlashingShortOfTheCount", kArmId, 1000, 816, FW_STATE_FLASHING, ""},
                    HeldImageCase{"CompletedShortOfTheCount", kArmId, 1000, 816, FW_STATE_COMPLETED, ""},
                    // The last chunk never arrived, whatever its acknowledgement said: read
                    // again until the read time-out, then refused.
                    HeldImageCase{"LastChunkMissing", kArmId, 1000, 816, FW_STATE_RECEIVING,
                                  "device holds 816 of 1000 bytes of the image: not finished", true},
                    HeldImageCase{"OneByteShort", kArmId, 1000, 999, FW_STATE_RECEIVING,
                                  "device holds 999 of 1000 bytes of the image: not finished", true},
                    HeldImageCase{"NothingReceived", 0, 0, 0, FW_STATE_WAITING,
                                  "device holds 0 of 1000 bytes of the image: not finished", true},
                    HeldImageCase{"WaitingOneByteShort", kArmId, 1000, 999, FW_STATE_WAITING,
                                  "device holds 999 of 1000 bytes of the image: not finished", true},
                    HeldImageCase{"WaitingWholeImage", kArmId, 1000, 1000, FW_STATE_WAITING, ""},
                    // More bytes than the image proves none missing, in any state.
                    HeldImageCase{"OneByteBeyond", kArmId, 1000, 1001, FW_STATE_RECEIVING, ""},
                    HeldImageCase{"WaitingOneByteBeyond", kArmId, 0, 1001, FW_STATE_WAITING, ""},
                    // Proven at once: the device expects another image's size.
                    HeldImageCase{"TotalOneOver", kArmId, 1001, 1000, FW_STATE_RECEIVING,
                                  "device expects an image of 1001 bytes, not 1000: not finished"},
                    HeldImageCase{"TotalOneUnder", kArmId, 999, 999, FW_STATE_RECEIVED,
                                  "device expects an image of 999 bytes, not 1000: not finished"},
                    HeldImageCase{"CompletedOtherTotal", kArmId, 1001, 1001, FW_STATE_COMPLETED,
                                  "device expects an image of 1001 bytes, not 1000: not finished"}),
    [](const testing::TestParamInfo<HeldImageCase>& param_info) { return param_info.param.name; });

// A device that counts the last chunk into its record a moment after acknowledging it: the
// guard reads again and the finish item goes out once the record holds every byte, without a
// time-out waited out.
TEST_F(FwJobScriptedTest, ALastChunkCountedLateGetsTheFinishItem) {
    constexpr int32_t kLateReads = 3;  // the guard's reads that still see the chunk missing
    // The start's poll, then the guard's: the first kLateReads of them lack the last chunk.
    peer_.SetScript(FinishingDevice([](int32_t read) {
        const bool counted = read > 1 + kLateReads;
        return StatusRecord(kArmId, 1000, counted ? 1000 : 816,
                            counted ? FW_STATE_RECEIVED : FW_STATE_RECEIVING);
    }));
    FwJob job = MakeJob(1, dir_.Write("arm.bin", std::vector<uint8_t>(1000, 0x42)));
    FwJobOutcome outcome;
    EXPECT_TRUE(Run(job, kNeverMs, nullptr, kReadTimeoutMs, &outcome));
    EXPECT_EQ(FinishItems(peer_.Frames()), 1U);
    EXPECT_EQ(StatusReadsBeforeFinish(peer_.Frames()), static_cast<size_t>(2 + kLateReads));
    EXPECT_EQ(outcome.timeoutsWaited, 0);
}

}  // namespace
