// Every fault the simulator can inject, against every image slot, through the real update
// job over 127.0.0.1 with short time-outs. Each row states what the operator must see: the
// job's result, its last progress line, whether the finish item went out, the line the log
// gets, the reason shown beside them, and that the job ended on its own well within its
// time-outs. The table is printed
// for the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/FwFailureReason.h"
#include "sim/MakerMessage.h"
#include "tests/quality/QualityJob.h"
#include "tests/support/SimRig.h"
#include "uecp/core/ResultCode.h"
#include "update/FwDataChannel.h"
#include "update/FwDeviceItems.h"
#include "update/FwImageInfo.h"
#include "update/MyMessageHandler.h"

namespace {

using std::chrono::milliseconds;

constexpr size_t kImageBytes = 1000;       // five chunks
constexpr milliseconds kHangBound{15000};  // far beyond any row's time-outs
constexpr const char* kCompleted = "flashing completed.";
constexpr const char* kIoError = "UECP_IO_Error: ";
constexpr const char* kNoSerialNo = "???.??????";  // the record's text until the device told it

std::string IoLine(ResultCode code) {
    return std::string(kIoError) + ResultCodeName(code);
}

// Posts the reboot message on a second connection, as another tool on the network would.
void RebootFromOutside(sim::SimServer& server) {
    MyMessageHandler other;
    TCP_ConnectionParams params("127.0.0.1", server.Port(0));
    params.read_timeout = 1000;
    other.SetTcpParams(params);
    if (other.Open() == Result::kOk) {
        PostRebootMessage(other);
    }
    other.Close(true);
}

struct FaultRow {
    const char* fault = "";
    std::function<void(sim::FaultOptions&)> inject;
    bool succeeds = false;
    std::string last_line;  // exact, or a prefix when it ends with a blank
    size_t finish_items = 0;
    FwPhase hook_phase = FwPhase::kDone;
    int32_t hook_count = 0;
    std::function<void(sim::SimServer&, std::function<void()> cancel)> hook;
    bool serial_read = true;  // false: the job failed before the serial number was read
    FwStopCause cause = FwStopCause::kNone;
    // The start of the plain-language reason; from ": " on, a part of it (which request a
    // dropped connection hits first depends on timing, what the system said does not).
    std::string reason;
};

bool ReasonMatches(const std::string& reason, const std::string& expected) {
    if (expected.rfind(": ", 0) == 0) {
        return reason.find(expected) != std::string::npos;
    }
    return reason.rfind(expected, 0) == 0;
}

bool LineMatches(const std::string& line, const std::string& expected) {
    if (!expected.empty() && expected.back() == ' ') {
        return line.rfind(expected, 0) == 0;
    }
    return line == expected;
}

FaultRow Row(const char* fault, std::function<void(sim::FaultOptions&)> inject, bool succeeds,
             std::string last_line, size_t finish_items, FwStopCause cause = FwStopCause::kNone,
             std::string reason = {}) {
    FaultRow row;
    row.cause = cause;
    row.reason = std::move(reason);
    row.fault = fault;
    row.inject = std::move(inject);
    row.succeeds = succeeds;
    row.last_line = std::move(last_line);
    row.finish_items = finish_items;
    return row;
}

// The same row with something done on the worker when the phase is first reached.
FaultRow WithHook(FaultRow row, FwPhase phase,
                  std::function<void(sim::SimServer&, std::function<void()> cancel)> hook) {
    row.hook_phase = phase;
    row.hook_count = 1;
    row.hook = std::move(hook);
    return row;
}

// The job failed at its first request, the serial number's: the log names no device.
FaultRow BeforeSerialNo(FaultRow row) {
    row.serial_read = false;
    return row;
}

std::vector<FaultRow> Rows() {
    using F = sim::FaultOptions;
    const auto cancel_now = [](sim::SimServer&, std::function<void()> cancel) { cancel(); };
    const auto reboot = [](sim::SimServer& server, std::function<void()>) { RebootFromOutside(server); };
    return {
        Row(
            "none", [](F&) {}, true, kCompleted, 1),
        Row(
            "NACK of one chunk",
            [](F& f) {
                f.nacks.push_back({DATA_ID_FW_IMAGE, sim::AckCode::kParameterOutOfRange, 1});
            },
            false, IoLine(ResultFromAckCode(sim::AckCode::kParameterOutOfRange)), 0, FwStopCause::kIoError,
            "the device refused a request (acknowledgement code 6) (while sending the image"),
        Row(
            "NACK of one status read",
            [](F& f) {
                f.nacks.push_back({DATA_ID_FW_STATUS, sim::AckCode::kParameterOutOfRange, 1});
            },
            true, kCompleted, 1),
        Row(
            "every 4th request dropped", [](F& f) { f.drop_every = 4; }, false, IoLine(Result::kNoAck), 0,
            FwStopCause::kIoError, "the device did not acknowledge a request ("),
        // The answer that came first is discarded while the acknowledgement is awaited.
        BeforeSerialNo(Row(
            "answers before acks", [](F& f) { f.answer_before_ack = true; }, false,
            IoLine(Result::kReadTimeout), 0, FwStopCause::kIoError,
            "the device did not answer within the read time-out (while reading the serial number)")),
        // The second frame is the serial number's answer: a bad CRC there ends the request.
        BeforeSerialNo(Row(
            "every 2nd CRC corrupted", [](F& f) { f.corrupt_crc_every = 2; }, false, IoLine(Result::kCrc), 0,
            FwStopCause::kIoError, "an answer from the device arrived damaged (CRC error) (while reading")),
        // The third frame is the start item's acknowledgement: a bad one is ignored.
        Row(
            "every 3rd CRC corrupted", [](F& f) { f.corrupt_crc_every = 3; }, false, IoLine(Result::kNoAck),
            0, FwStopCause::kIoError,
            "the device did not acknowledge a request (while starting the transfer"),
        Row(
            "device error 77 at 50%",
            [](F& f) {
                f.device_error = sim::DeviceErrorFault{77, 50};
            },
            false, "ZEL-Error : 77", 0, FwStopCause::kDeviceError,
            "the device reported error 77 (no description known) (while sending the image; last device "
            "state: "
            "receiving, "),
        WithHook(Row(
                     "never completes, cancelled", [](F& f) { f.never_complete = true; }, false,
                     IoLine(Result::kCancelledByUser), 1, FwStopCause::kFlashInterrupted,
                     "interrupted while flashing, result unknown (while the device was writing its flash"),
                 FwPhase::kFlashing, cancel_now),
        Row(
            "connection dropped after 2 chunks", [](F& f) { f.disconnect_after_chunks = 2; }, false, kIoError,
            0, FwStopCause::kIoError, ": connection closed by the device (while sending the image"),
        // The device hangs up on the job's connection before any frame: closed or reset, as the
        // hang-up meets the first request.
        BeforeSerialNo(Row(
            "first connection hung up", [](F& f) { f.drop_connections = 1; }, false, kIoError, 0,
            FwStopCause::kIoError, ": connection ")),
        Row(
            "acks 50 ms late", [](F& f) { f.ack_delay_ms = 50; }, true, kCompleted, 1),
        BeforeSerialNo(Row(
            "acks past the read time-out", [](F& f) { f.ack_delay_ms = 1500; }, false, IoLine(Result::kNoAck),
            0, FwStopCause::kIoError,
            "the device did not acknowledge a request (while reading the serial number)")),
        WithHook(Row(
                     "reboot during the upload", [](F&) {}, false, kIoError, 0, FwStopCause::kIoError,
                     ": connection closed by the device (while sending the image"),
                 FwPhase::kUploading, reboot),
        // The last chunk is lost and answered with the acknowledgement before it, which ends
        // the wait as the protocol has it; the status record keeps showing the missing bytes
        // until the read time-out: no finish item for an incomplete image.
        Row(
            "stale ack of the last chunk", [](F& f) { f.stale_last_ack = true; }, false,
            "device holds 816 of 1000 bytes of the image: not finished", 0, FwStopCause::kIncompleteImage,
            "the device holds only 816 of 1000 bytes of the image; it was not finished"),
        // Every status read is answered with the serial number's bytes, which the record's
        // shape takes: its total then names another image, and no finish item goes out.
        Row(
            "status read answered with another item", [](F& f) { f.answer_other_item = true; }, false,
            "device expects an image of 808464432 bytes, not 1000: not finished", 0,
            FwStopCause::kIncompleteImage, "the device expects an image of 808464432 bytes"),
    };
}

TEST(FaultMatrix, EveryFaultAgainstEverySlot) {
    quality::ScratchDir dir;
    const std::vector<uint8_t> image = quality::StuffedImage(kImageBytes);

    std::string table =
        "| fault | slot | result | last line | finish items | log line | reason | ms |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (const FaultRow& row : Rows()) {
        for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
            SCOPED_TRACE(std::string(row.fault) + " / " + std::string(GetSlotName(slot)));
            sim::DeviceOptions device = quality::QuickDevice();
            row.inject(device.faults);
            testsupport::SimRig rig(device);
            ASSERT_TRUE(rig.Started());

            quality::JobRun run;
            run.slot = slot;
            run.image = image;
            run.settings = quality::ShortTimeouts();
            run.hook_phase = row.hook_phase;
            run.hook_count = row.hook_count;
            run.hook = row.hook;
            const quality::JobOutcome outcome =
                quality::RunJob(rig.Server(), rig.Journal(), run, kHangBound, dir);

            const std::string last = outcome.messages.empty() ? std::string() : outcome.messages.back();
            EXPECT_TRUE(outcome.ended) << "no end within " << kHangBound.count() << " ms";
            EXPECT_EQ(outcome.succeeded, row.succeeds);
            EXPECT_TRUE(LineMatches(last, row.last_line)) << "last line: " << last;
            EXPECT_EQ(outcome.finish_items, row.finish_items);
            EXPECT_EQ(outcome.image_flashed, row.succeeds);
            const std::string reason = FailureReason(outcome.job, "en");
            EXPECT_EQ(outcome.job.cause, row.cause) << "reason: " << reason;
            EXPECT_TRUE(ReasonMatches(reason, row.reason)) << "reason: " << reason;
            EXPECT_EQ(outcome.log_line,
                      "S/N:" + (row.serial_read ? sim::DeviceOptions{}.serial_no : std::string(kNoSerialNo)) +
                          " (IP:127.0.0.1) - " + std::string(GetSlotName(slot)) +
                          (row.succeeds ? " - update OK" : " - update FAILED"))
                << "the log line";
            table += std::string("| ") + row.fault + " | " + std::string(GetSlotName(slot)) + " | " +
                     (outcome.succeeded ? "OK" : "FAILED") + " | " + last + " | " +
                     std::to_string(outcome.finish_items) + " | " + outcome.log_line + " | " + reason +
                     " | " + std::to_string(outcome.elapsed.count()) + " |\n";
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
