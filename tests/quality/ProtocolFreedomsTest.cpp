// Devices that differ only where the protocol leaves them free: each freedom alone and all
// together, against every image slot, over TCP and over the serial line, through the real update
// job. Every one must update with the image written equal. A device that numbers its own frames
// and acknowledges a lost last chunk with a stale acknowledgement must still never get a finish
// item. The table is printed for the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/FwFailureReason.h"
#include "tests/quality/QualityJob.h"
#include "tests/support/SimRig.h"
#include "update/FwImageInfo.h"

namespace {

using std::chrono::milliseconds;

constexpr size_t kImageBytes = 1000;       // five chunks
constexpr milliseconds kHangBound{15000};  // far beyond any row's time-outs

struct FreedomRow {
    const char* name;
    std::function<void(sim::DeviceOptions&)> setup;
    bool succeeds = true;
    std::string last_line = {};  // of a failing row
    std::string reason = {};     // the start of a failing row's reason
};

// Its own counter in step with the updater's over the wrap, its own free words and echoed
// fields, the last chunk counted late and every acknowledgement delayed.
void EveryFreedom(sim::DeviceOptions& d) {
    d.freedoms.own_sequence_start = 254;
    d.freedoms.fill_free_words = true;
    d.freedoms.echoed_fields = sim::EchoedFields::kOwn;
    d.freedoms.late_count_ms = 150;
    d.faults.ack_delay_ms = 20;
}

// Data item 20 of 31 characters; the ten-character texts cut short and unrelated.
void LongSerialNo(sim::DeviceOptions& d) {
    d.serial_no = "QDM05.0123456789ABCDEFGHIJKLMNO";
    d.identity.info_serial_no = "QDM05.0123";
    d.identity.function_serial_no = "other";
}

// What the rest of docs/device-fields.md leaves to a device: identity texts, frame and stream
// shapes, when answers come and what the status record shows after the finish item.
void EveryFieldOfItsOwn(sim::DeviceOptions& d) {
    LongSerialNo(d);
    d.freedoms.answer_delay_ms = 30;
    d.freedoms.stream_pieces = {5, 1};
    d.freedoms.address = 0xBEEF;
    d.freedoms.wildcard_crc_every = 2;
    d.freedoms.zero_total = true;
    d.freedoms.state_path = {{sim::FwState::kReceived, 30}, {sim::FwState::kWaiting, 30}, {}};
    d.freedoms.flash_progress = sim::FlashProgress::kBeyond;
}

std::vector<FreedomRow> Rows() {
    using D = sim::DeviceOptions;
    return {
        {"own frame counter from 200", [](D& d) { d.freedoms.own_sequence_start = 200; }},
        // In step with the requests' counters at first, so the device seems to echo them.
        {"own frame counter from 254", [](D& d) { d.freedoms.own_sequence_start = 254; }},
        {"free words of the status record filled", [](D& d) { d.freedoms.fill_free_words = true; }},
        {"echoed fields left 0", [](D& d) { d.freedoms.echoed_fields = sim::EchoedFields::kZero; }},
        {"echoed fields its own", [](D& d) { d.freedoms.echoed_fields = sim::EchoedFields::kOwn; }},
        {"last chunk counted 300 ms late", [](D& d) { d.freedoms.late_count_ms = 300; }},
        {"acks 40 ms late", [](D& d) { d.faults.ack_delay_ms = 40; }},
        {"serial number of 31 characters, ten-character texts cut short or unrelated", LongSerialNo},
        {"answers 40 ms after their acknowledgement", [](D& d) { d.freedoms.answer_delay_ms = 40; }},
        {"byte stream in pieces of 1 to 3 bytes, 1 ms apart",
         [](D& d) {
             d.freedoms.stream_pieces = {3, 1};
         }},
        {"frames with an address of its own", [](D& d) { d.freedoms.address = 0xBEEF; }},
        {"wildcard CRC on every frame", [](D& d) { d.freedoms.wildcard_crc_every = 1; }},
        {"status total left 0", [](D& d) { d.freedoms.zero_total = true; }},
        {"received, waiting and receiving again after the finish item",
         [](D& d) {
             d.freedoms.state_path = {{sim::FwState::kReceived, 30},
                                      {sim::FwState::kWaiting, 30},
                                      {sim::FwState::kReceiving, 30},
                                      {}};
         }},
        {"flash progress beyond the total",
         [](D& d) { d.freedoms.flash_progress = sim::FlashProgress::kBeyond; }},
        {"all together", [](D& d) { EveryFreedom(d); }},
        {"every field of its own",
         [](D& d) {
             EveryFreedom(d);
             EveryFieldOfItsOwn(d);
         }},
        // Its acknowledgement of the lost last chunk counts, as the protocol has it; the status
        // record then shows the missing bytes until the read time-out and no finish item goes out.
        {"every freedom, stale ack of the last chunk",
         [](D& d) {
             EveryFreedom(d);
             d.faults.stale_last_ack = true;
         },
         false, "device holds 816 of 1000 bytes of the image: not finished",
         "the device holds only 816 of 1000 bytes of the image; it was not finished"},
    };
}

TEST(FaultMatrix, ProtocolFreedomsAgainstEverySlotOnBothLines) {
    quality::ScratchDir dir;
    const std::vector<uint8_t> image = quality::StuffedImage(kImageBytes);

    std::string table =
        "| freedom | slot | line | result | finish items | reason | ms |\n|---|---|---|---|---|---|---|\n";
    for (const FreedomRow& row : Rows()) {
        for (const bool serial : {false, true}) {
            for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
                const char* line = serial ? "serial" : "TCP";
                SCOPED_TRACE(std::string(row.name) + " / " + std::string(GetSlotName(slot)) + " / " + line);
                sim::DeviceOptions device = quality::QuickDevice();
                row.setup(device);
                testsupport::SimRig rig(device, testsupport::RigLine::kTcpAndSerial);
                ASSERT_TRUE(rig.Started());

                quality::JobRun run;
                run.slot = slot;
                run.image = image;
                run.settings = quality::ShortTimeouts();
                run.serial_line = serial;
                const quality::JobOutcome outcome =
                    quality::RunJob(rig.Server(), rig.Journal(), run, kHangBound, dir);

                const std::string reason = FailureReason(outcome.job, "en");
                EXPECT_TRUE(outcome.ended) << "no end within " << kHangBound.count() << " ms";
                EXPECT_EQ(outcome.succeeded, row.succeeds) << "reason: " << reason;
                EXPECT_EQ(outcome.image_flashed, row.succeeds);
                EXPECT_EQ(outcome.finish_items, row.succeeds ? 1U : 0U);
                // Only the guard's bound for the missing bytes runs out, and only where they stay missing.
                EXPECT_EQ(outcome.job.timeoutsWaited, row.succeeds ? 0 : 1);
                if (!row.succeeds) {
                    ASSERT_FALSE(outcome.messages.empty());
                    EXPECT_EQ(outcome.messages.back(), row.last_line);
                    EXPECT_EQ(outcome.job.cause, FwStopCause::kIncompleteImage);
                    EXPECT_EQ(reason.rfind(row.reason, 0), 0U) << "reason: " << reason;
                }
                table += std::string("| ") + row.name + " | " + std::string(GetSlotName(slot)) + " | " +
                         line + " | " + (outcome.succeeded ? "OK" : "FAILED") + " | " +
                         std::to_string(outcome.finish_items) + " | " + reason + " | " +
                         std::to_string(outcome.elapsed.count()) + " |\n";
            }
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
