// Cancel in every phase of the job: it ends the job at once, also while a name lookup or a
// connect hangs, and the job says so in exactly one line. Every time-out here is far beyond
// the test's run, so only the cancel can end a wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/io/HeldResolver.h"
#include "tests/io/LoopbackPeer.h"
#include "tests/update/FwTestSupport.h"
#include "update/FwDeviceItems.h"
#include "update/FwThread.h"

namespace {

using CUECP::FunctionType;

constexpr int32_t kNeverMs = 1 << 30;
constexpr const char* kCancelledLine = "UECP_IO_Error: IDS_ERR_CANCELLED_BY_USER";
constexpr uint32_t kArmId = 2;
constexpr uint32_t kImageBytes = 500;  // three chunks

// Where the job stands when the cancel comes.
enum class Stall {
    kBeforeConnect,  // cancelled by the job's own observer as it starts to connect
    kNameLookup,     // the resolver never answers
    kConnect,        // the device's backlog is full: the connect never completes
    kRequest,        // the device stops answering at the given request
    kFlashWait,      // the device never completes and the job pauses between polls
};

struct CancelCase {
    const char* name;
    Stall stall;
    size_t silent_from = 0;  // kRequest: the first request (from 1) that gets no reply
    size_t finish_items = 0;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

// Acknowledges and answers like a device that receives the image but never flashes it,
// until the request numbered silent_from (0: never silent).
ScriptedPeer::Script DeviceSilentFrom(size_t silent_from) {
    auto device = std::make_shared<ScriptedPeer::Script>(
        fwtest::ReportingDevice(fwtest::StatusRecord(kArmId, kImageBytes, kImageBytes, FW_STATE_RECEIVED)));
    auto requests = std::make_shared<size_t>(0);
    return [device, requests, silent_from](const PeerFrame& request) {
        ++*requests;
        return silent_from != 0 && *requests >= silent_from ? std::vector<PeerReply>{} : (*device)(request);
    };
}

class FwCancelTest : public testing::TestWithParam<CancelCase> {
protected:
    FwJob MakeJob(const std::string& host, uint16_t port) {
        FwJob job{};
        EXPECT_TRUE(job.SetHost(host));
        EXPECT_TRUE(job.SetImagePath(dir_.Write("arm.bin", std::vector<uint8_t>(kImageBytes, 0x42))));
        job.slot = 1;
        job.port = port;
        return job;
    }

    void Start(FwJob& job) {
        FwSettings settings;
        settings.connect_timeout_ms = kNeverMs;
        settings.read_timeout_ms = kNeverMs;
        settings.upload_poll_interval_ms = kNeverMs;
        settings.last_chunk_pause_ms = 1;
        settings.flash_poll_pause_ms = kNeverMs;
        thread_.SetJob(&job);
        thread_.SetObserver(&observer_);
        thread_.SetSettings(settings);
        ASSERT_EQ(thread_.Create(FwThread::kThreadName), 0);
    }

    fwtest::TempDir dir_;
    ScriptedPeer peer_;
    fwtest::RecordingObserver observer_;
    FwThread thread_;  // last: stopped before everything it uses goes
};

TEST_P(FwCancelTest, EndsTheJobAtOnceWithOneCancelLine) {
    const CancelCase& c = GetParam();
    std::unique_ptr<HeldResolver> resolver;
    LoopbackListener full_backlog(0);
    FwJob job = MakeJob("127.0.0.1", peer_.Port());
    switch (c.stall) {
        case Stall::kBeforeConnect:
            // The second text is "connecting to": the handler exists, the connect has not begun.
            observer_.OnMessageNumber(2, [this] { thread_.Cancel(); });
            Start(job);
            break;
        case Stall::kNameLookup:
            resolver = std::make_unique<HeldResolver>();
            job = MakeJob("held.invalid", peer_.Port());
            Start(job);
            ASSERT_TRUE(resolver->WaitForLookup());
            thread_.Cancel();
            break;
        case Stall::kConnect:
            ASSERT_TRUE(full_backlog.FillBacklog());
            job = MakeJob("127.0.0.1", full_backlog.Port());
            Start(job);
            ASSERT_TRUE(observer_.WaitForPhase(FwPhase::kConnecting));
            thread_.Cancel();
            break;
        case Stall::kRequest:
        case Stall::kFlashWait:
            peer_.SetScript(DeviceSilentFrom(c.silent_from));
            Start(job);
            if (c.stall == Stall::kFlashWait) {
                ASSERT_TRUE(observer_.WaitForPhase(FwPhase::kFlashing));
            } else {
                ASSERT_TRUE(peer_.WaitForFrames(c.silent_from));
            }
            thread_.Cancel();
            break;
    }
    ASSERT_TRUE(observer_.WaitEnded());
    thread_.Destroy();

    EXPECT_EQ(job.succeeded, 0);
    const std::vector<std::string> lines = thread_.TakeMessages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kCancelledLine), 1) << testing::PrintToString(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kCancelledLine);
    EXPECT_EQ(thread_.GetLastResult(), Result::kCancelledByUser);
    size_t finish_items = 0;
    for (const auto& request : fwtest::DataRequests(peer_.Frames(), FunctionType::Set)) {
        finish_items += fwtest::LongOf(*request, "data_id") == DATA_ID_FW_FINISH ? 1 : 0;
    }
    EXPECT_EQ(finish_items, c.finish_items);
    if (c.stall == Stall::kBeforeConnect) {
        EXPECT_EQ(peer_.FrameCount(), 0U);  // nothing goes out after a cancel, however early
    }
}

// Requests of the job, from 1: serial number, start item, status, three chunks, status, finish
// item, then the status polls of the flash wait.
INSTANTIATE_TEST_SUITE_P(
    Phases, FwCancelTest,
    testing::Values(
        CancelCase{"BeforeConnect", Stall::kBeforeConnect}, CancelCase{"NameLookup", Stall::kNameLookup},
        CancelCase{"Connect", Stall::kConnect}, CancelCase{"SerialNumberRead", Stall::kRequest, 1},
        CancelCase{"StartItem", Stall::kRequest, 2}, CancelCase{"FirstStatusPoll", Stall::kRequest, 3},
        CancelCase{"Upload", Stall::kRequest, 5}, CancelCase{"StatusPollAfterUpload", Stall::kRequest, 7},
        CancelCase{"FinishItem", Stall::kRequest, 8, 1}, CancelCase{"FlashPoll", Stall::kRequest, 9, 1},
        CancelCase{"FlashWaitPause", Stall::kFlashWait, 0, 1}),
    [](const testing::TestParamInfo<CancelCase>& param_info) { return param_info.param.name; });

// Why a connection failed, beside (never among) the job's texts.
struct ReasonCase {
    const char* name;
    bool name_lookup;    // the device is named by a host name nobody knows
    std::string reason;  // "PORT" stands for the port
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class FwFailureReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(FwFailureReasonTest, TheJobTellsWhyItCouldNotConnect) {
    const ReasonCase& c = GetParam();
    const HostResolver previous = SetHostResolver(&NoNameResolver);
    const UnlistenedPort closed;
    fwtest::TempDir dir;
    FwJob job{};
    ASSERT_TRUE(job.SetHost(c.name_lookup ? "foo.invalid" : "127.0.0.1"));
    ASSERT_TRUE(job.SetImagePath(dir.Write("arm.bin", {1, 2, 3})));
    job.slot = 1;
    job.port = closed.Port();
    FwThread thread;
    EXPECT_FALSE(thread.UpdateFirmware(job));
    SetHostResolver(previous);

    std::string expected = c.reason;
    const size_t at = expected.find("PORT");
    if (at != std::string::npos) {
        expected.replace(at, 4, std::to_string(closed.Port()));
    }
    EXPECT_EQ(thread.GetOutcome().link.Describe(), expected);
    const std::vector<std::string> lines = thread.TakeMessages();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2], "UECP_IO_Error: IDS_ERR_CONNECT");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FwFailureReasonTest,
                         testing::Values(ReasonCase{"Refused", false, "connection refused by 127.0.0.1:PORT"},
                                         ReasonCase{"NameNotFound", true, "name not found: foo.invalid"}),
                         [](const testing::TestParamInfo<ReasonCase>& param_info) {
                             return param_info.param.name;
                         });

}  // namespace
