#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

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

std::vector<uint8_t> CompletedRecord() {
    std::vector<uint8_t> record(FwStatus::kBytes, 0);
    Uecp::StoreBe32(record.data() + 16, FW_STATE_COMPLETED);
    return record;
}

// Serial number 005.000001; every status read says flashing completed.
ScriptedPeer::Script CompletedDevice() {
    return fwtest::DataDevice([](uint32_t data_id) {
        if (data_id == DATA_ID_SERIAL_NO) {
            const std::string serial = "005.000001";
            return fwtest::DataAnswer(data_id, static_cast<uint8_t>(serial.size()),
                                      std::vector<uint8_t>(serial.begin(), serial.end()));
        }
        return fwtest::DataAnswer(data_id, FwStatus::kBytes, CompletedRecord());
    });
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
    bool Run(FwJob& job, int32_t upload_poll_interval_ms) {
        FwThread thread;
        FwSettings settings;
        settings.read_timeout_ms = kReadTimeoutMs;
        settings.last_chunk_pause_ms = 1;
        settings.upload_poll_interval_ms = upload_poll_interval_ms;
        thread.SetSettings(settings);
        const bool succeeded = thread.UpdateFirmware(job);
        EXPECT_TRUE(peer_.WaitForClosed(1));
        return succeeded;
    }

    ScriptedPeer peer_;
    fwtest::TempDir dir_;
};

TEST_F(FwJobScriptedTest, FpgaChunksCarryTheirHeaderAndTheFinishItemNamesTheImage) {
    peer_.SetScript(CompletedDevice());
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
    peer_.SetScript(CompletedDevice());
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
    peer_.SetScript([&finished, device = CompletedDevice()](const PeerFrame& request) {
        const auto function = fwtest::DecodeRequest(request);
        const uint32_t data_id = function ? fwtest::LongOf(*function, "data_id") : 0;
        if (data_id == DATA_ID_FW_STATUS && finished) {
            return std::vector<PeerReply>{};
        }
        finished = finished || data_id == DATA_ID_FW_FINISH;
        std::vector<PeerReply> replies = device(request);
        if (data_id == DATA_ID_FW_STATUS) {
            // Waiting, so that the job goes on polling after the finish item.
            replies.back().message = ScriptedPeer::MakerAnswer(
                request,
                fwtest::DataAnswer(data_id, FwStatus::kBytes, std::vector<uint8_t>(FwStatus::kBytes, 0)));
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
    EXPECT_EQ(lines[lines.size() - 2], "UECP_IO_Error: IDS_ERR_CANCELLED_BY_USER");
    EXPECT_EQ(lines.back(), "UECP_IO_Error: IDS_ERR_CANCELLED_BY_USER");
    EXPECT_EQ(peer_.FrameCount(), 7U);
}

}  // namespace
