/*
 * Runs complete firmware update jobs against a simulated device and judges each one from several
 * sides: the job's result and texts, the requests in the simulator's journal, and the image the
 * device ends up with. The shared fixture starts the device, builds a job for its port, runs it on
 * a worker thread and collects the texts once that worker has stopped. Faults must be in the
 * device options before the device starts, and settings must be changed before the job starts.
 * Jobs that are expected to fail early mostly run on the test's own thread with a local FwThread.
 * Two parameterised suites reuse the fixture for different image contents and for the reboot
 * question.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/SerialDevicePath.h"
#include "sim/Journal.h"
#include "sim/SimServer.h"
#include "tests/support/SimRig.h"
#include "tests/update/FwTestSupport.h"
#include "update/FwDeviceItems.h"
#include "update/FwThread.h"

namespace {

using std::chrono::milliseconds;

// Slots as the job counts them, not the image ids on the wire: a job for slot 1 sends its chunks
// with image id 2, as the first test checks.
constexpr int32_t kBios = 0;
constexpr int32_t kArm = 1;
constexpr int32_t kDsp = 2;
constexpr int32_t kFpga = 3;
// Bound for a journal wait that should end much earlier; reaching it means the awaited request did
// not come.
constexpr milliseconds kJournalWait{30000};
constexpr const char* kCancelledLine = "UECP_IO_Error: IDS_ERR_CANCELLED_BY_USER";

bool StartsWith(const std::string& text, const std::string& start) {
    // A text shorter than the start compares unequal, so it needs no length check of its own.
    return text.compare(0, start.size(), start) == 0;
}

// A device that flashes in a few milliseconds, and a job that does not linger in pauses.
sim::DeviceOptions QuickDevice() {
    sim::DeviceOptions device;
    device.flash_ms = 30;
    device.erase_ms = 10;
    device.reboot_ms = 50;
    return device;
}

FwSettings QuickSettings() {
    FwSettings settings;
    settings.read_timeout_ms = 2000;
    settings.last_chunk_pause_ms = 1;
    // Short beside the 30 ms the simulated device is given for flashing, so a finished flash is
    // noticed soon.
    settings.flash_poll_pause_ms = 5;
    settings.status_retry_pause_ms = 1;
    return settings;
}

// The device is not started in SetUp, because many tests first put faults into its options.
// messages_ is filled by FinishJob; tests that use an FwThread of their own read that thread's
// texts directly.
class FwJobSimTest : public testing::Test {
protected:
    void StartDevice(const sim::DeviceOptions& device = QuickDevice(),
                     testsupport::RigLine line = testsupport::RigLine::kTcpOnly) {
        rig_ = std::make_unique<testsupport::SimRig>(device, line);
        // An ASSERT in a helper leaves just the helper: the test body goes on after a failure
        // here.
        ASSERT_TRUE(rig_->Started());
    }

    FwJob MakeJob(int32_t slot, const std::string& path, bool last_slot = false) const {
        FwJob job{};
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(job.SetHost("127.0.0.1"));
        EXPECT_TRUE(job.SetImagePath(path));
        job.slot = slot;
        // Read from the rig at this moment, so StartDevice has to run first; without a rig the job
        // gets port 1.
        job.port = rig_ ? rig_->Port() : 1;
        job.isLastSlot = last_slot ? 1 : 0;
        return job;
    }

    // The thread gets a pointer to the caller's job, which must therefore outlive the run. Tests
    // keep the job on their stack and call FinishJob before it goes out of scope.
    void StartJob(FwJob& job) {
        thread_.SetJob(&job);
        thread_.SetObserver(&observer_);
        // Replaces an operator set earlier, so a test that brings its own must do this wiring
        // itself, as the reboot test does.
        thread_.SetOperator(&operator_);
        thread_.SetSettings(settings_);
        ASSERT_EQ(thread_.Create(FwThread::kThreadName), 0);
    }

    // Waits for the job's end notification, then stops the thread and collects its texts.
    void FinishJob() {
        // The end is awaited before the thread is stopped, so that a job is judged by how it ends
        // by itself. The texts are taken last, when no worker can add another.
        EXPECT_TRUE(observer_.WaitEnded());
        thread_.Destroy();
        messages_ = thread_.TakeMessages();
    }

    void RunJob(FwJob& job) {
        StartJob(job);
        FinishJob();
    }

    // The accepted requests on that data item, in order.
    std::vector<sim::JournalEntry> Requests(uint32_t data_id) const {
        std::vector<sim::JournalEntry> found;
        for (const sim::JournalEntry& entry : rig_->Journal().Events("request")) {
            // A refused request is left out, so a status read the device answered with an error
            // code does not count here.
            if (entry.Number("data_id") == data_id && !entry.Number("refused")) {
                found.push_back(entry);
            }
        }
        return found;
    }

    bool WaitForChunkAt(uint32_t offset) const {
        return rig_->Journal().WaitFor(
            [offset](const sim::JournalEntry& entry) {
                // A later chunk satisfies the wait as well, so a caller may rely on at least this
                // much progress but not on an exact position.
                return entry.event == "request" && entry.Number("data_id") == DATA_ID_FW_IMAGE &&
                       entry.Number("image_offset") >= offset;
            },
            kJournalWait);
    }

    std::unique_ptr<testsupport::SimRig> rig_;
    fwtest::TempDir dir_;
    // A test may change single values up to StartJob, which hands them to the thread.
    FwSettings settings_ = QuickSettings();
    fwtest::RecordingObserver observer_;
    fwtest::FakeOperator operator_{fwtest::RebootAnswer::kYes};
    std::vector<std::string> messages_;
    FwThread thread_;  // last: stopped before everything it uses goes
};

TEST_F(FwJobSimTest, ThousandBytesGoAsFiveChunksAndTheJobSucceeds) {
    StartDevice();
    // The pattern has 7 bytes and 204 = 29 * 7 + 1, so the five chunks begin at pattern positions
    // 0 to 4. Chunks swapped or sent twice would therefore change the flashed image.
    const std::vector<uint8_t> image = fwtest::Pattern(1000, {0x12, 0xFE, 0x34, 0xFF, 0xFD, 0x56, 0x78});
    FwJob job = MakeJob(kArm, dir_.Write("arm.bin", image));
    RunJob(job);

    EXPECT_EQ(job.succeeded, 1);
    EXPECT_EQ(job.SerialNo(), "005.000001");
    const std::vector<sim::JournalEntry> chunks = Requests(DATA_ID_FW_IMAGE);
    ASSERT_EQ(chunks.size(), 5U);
    // Each chunk starts 204 bytes after the one before; 4 * 204 = 816 leaves 1000 - 816 = 184
    // bytes for the last.
    const int64_t offsets[] = {0, 204, 408, 612, 816};
    const int64_t sizes[] = {204, 204, 204, 204, 184};
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i].Number("image_id"), 2);
        EXPECT_EQ(chunks[i].Number("total_size"), 1000);
        EXPECT_EQ(chunks[i].Number("image_offset"), offsets[i]);
        EXPECT_EQ(chunks[i].Number("image_bytes"), sizes[i]);
    }
    EXPECT_EQ(rig_->Device().FlashedImage(kArm), image);

    ASSERT_GE(messages_.size(), 4U);
    EXPECT_EQ(messages_[0], "loading file:\"" + std::string(job.ImagePath()) + "\"");
    EXPECT_EQ(messages_[1], "connecting to:\"127.0.0.1:" + std::to_string(job.port) + "\"");
    EXPECT_EQ(messages_[2], "waiting");
    EXPECT_EQ(messages_.back(), "flashing completed.");
    EXPECT_EQ(observer_.States(), (std::vector<FwThreadState>{FwThreadState::kBegin, FwThreadState::kEnd}));
    // The observer records changes of phase, not every progress report, so the whole list can be
    // compared however many polls the run took.
    EXPECT_EQ(observer_.Phases(),
              (std::vector<FwPhase>{FwPhase::kLoading, FwPhase::kConnecting, FwPhase::kReadingSerialNo,
                                    FwPhase::kStarting, FwPhase::kUploading, FwPhase::kFinishing,
                                    FwPhase::kFlashing, FwPhase::kDone}));
    EXPECT_EQ(observer_.LastBytesSent(), 1000U);
    EXPECT_TRUE(operator_.Questions().empty());  // not the last slot
}

// SimulatorLine takes nothing but a port number, so the path reaches it through this global, which
// must be set before the job opens its line.
std::string g_serial_path;
std::string SimulatorLine(int /*port*/) {
    return g_serial_path;
}

TEST_F(FwJobSimTest, SerialLineCarriesTheWholeJob) {
    StartDevice(QuickDevice(), testsupport::RigLine::kTcpAndSerial);
    ASSERT_FALSE(rig_->Server().SerialPath().empty());
    g_serial_path = rig_->Server().SerialPath();
    // The source is kept and put back after the job, so that later tests in the same process do
    // not open this simulator's line.
    const SerialPathSource previous = SetSerialPathSource(&SimulatorLine);
    const std::vector<uint8_t> image = fwtest::Pattern(700, {0xFE, 0x01, 0xFF, 0xFD});
    FwJob job = MakeJob(kDsp, dir_.Write("dsp.bin", image));
    job.port = 0;  // unused: the line below is taken instead
    // SimulatorLine ignores the port number, so the 1 does not choose the line. The call must come
    // before the job starts.
    thread_.SetSerialLine(SIO_ConnectionParams(1, 115200));
    RunJob(job);
    SetSerialPathSource(previous);

    EXPECT_EQ(job.succeeded, 1);
    EXPECT_EQ(job.SerialNo(), "005.000001");
    EXPECT_EQ(rig_->Device().FlashedImage(kDsp), image);
    ASSERT_GE(messages_.size(), 2U);
    EXPECT_EQ(messages_[1], "connecting to:\"" + g_serial_path + "\"");
}

struct ImageCase {
    const char* name;
    int32_t slot;
    size_t bytes;
    std::vector<uint8_t> pattern;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class FwImageSimTest : public FwJobSimTest, public testing::WithParamInterface<ImageCase> {};

// Compares what the device flashed with the file, so a byte lost, doubled or changed anywhere on
// the way fails the test.
TEST_P(FwImageSimTest, DeviceReceivesTheFileByteForByte) {
    const ImageCase& c = GetParam();
    StartDevice();
    const std::vector<uint8_t> image = fwtest::Pattern(c.bytes, c.pattern);
    FwJob job = MakeJob(c.slot, dir_.Write("image.bin", image));
    RunJob(job);
    EXPECT_EQ(job.succeeded, 1);
    EXPECT_EQ(rig_->Device().FlashedImage(c.slot), image);
}

// The sizes cover the ends of the chunking: 1 byte is a single short chunk, 205 = 204 + 1 leaves
// one byte for the second, 3 * 204 = 612 has no short chunk at all, and 4096 = 20 * 204 + 16 and
// 5000 = 24 * 204 + 104 end in partial ones. The patterns are built around 0xFD, 0xFE and 0xFF,
// values that must arrive as plain data.
INSTANTIATE_TEST_SUITE_P(
    Contents, FwImageSimTest,
    testing::Values(ImageCase{"AllFfFpga", kFpga, 4096, {0xFF}}, ImageCase{"AllFeBios", kBios, 205, {0xFE}},
                    ImageCase{"DelimitersDsp", kDsp, 5000, {0xFD, 0xFE, 0xFF}},
                    ImageCase{"OneByteArm", kArm, 1, {0xFD}},
                    ImageCase{"ExactChunksFpga", kFpga, 204 * 3, {0xFF, 0x00, 0xFE, 0x01, 0xFD}}),
    [](const testing::TestParamInfo<ImageCase>& param_info) { return param_info.param.name; });

TEST_F(FwJobSimTest, DeviceErrorMidUploadEndsTheJobWithoutFinishItem) {
    sim::DeviceOptions device = QuickDevice();
    // Error 77 is raised at half of the image: 204 and 408 bytes are below 500, 612 is the first
    // count beyond it.
    device.faults.device_error = sim::DeviceErrorFault{77, 50};
    StartDevice(device);
    // Without a poll after each chunk the job would learn of the error later and the count of
    // exactly three chunks below would not hold.
    settings_.upload_poll_interval_ms = 0;  // a status poll after every chunk
    FwJob job = MakeJob(kArm, dir_.Write("arm.bin", std::vector<uint8_t>(1000, 0x5A)));
    RunJob(job);

    EXPECT_EQ(job.succeeded, 0);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "ZEL-Error : 77");
    EXPECT_EQ(thread_.GetDeviceError(), 77);
    EXPECT_EQ(Requests(DATA_ID_FW_IMAGE).size(), 3U);  // 612 of 1000 bytes reach the half
    EXPECT_TRUE(Requests(DATA_ID_FW_FINISH).empty());
}

TEST_F(FwJobSimTest, DroppedConnectionEndsTheJobWithAnIoError) {
    sim::DeviceOptions device = QuickDevice();
    device.faults.disconnect_after_chunks = 2;
    StartDevice(device);
    FwJob job = MakeJob(kArm, dir_.Write("arm.bin", std::vector<uint8_t>(1000, 0xA5)));
    RunJob(job);

    EXPECT_EQ(job.succeeded, 0);
    ASSERT_FALSE(messages_.empty());
    // Just the prefix is compared, so the test does not depend on which I/O error the drop shows
    // up as; the full line is printed on a mismatch.
    EXPECT_TRUE(StartsWith(messages_.back(), "UECP_IO_Error: ")) << messages_.back();
    EXPECT_EQ(Requests(DATA_ID_FW_IMAGE).size(), 2U);
    EXPECT_TRUE(Requests(DATA_ID_FW_FINISH).empty());
}

// Thirty polls with 5 ms pauses between them take at least about 145 ms, well over the 30 ms set
// for flashing, so the job is shown to go on polling and not to give up or report success.
TEST_F(FwJobSimTest, DeviceThatNeverCompletesIsPolledUntilCancelled) {
    sim::DeviceOptions device = QuickDevice();
    device.faults.never_complete = true;
    StartDevice(device);
    FwJob job = MakeJob(kDsp, dir_.Write("dsp.bin", std::vector<uint8_t>(600, 0x01)));
    StartJob(job);
    // Long past the point where the device's flashing stalls.
    ASSERT_TRUE(observer_.WaitFlashPolls(30));

    thread_.Cancel();
    // Counted after the cancel, so polls made up to that point do not weigh against the bound. One
    // more is allowed because a request may already be on its way when the cancel comes.
    const size_t polls_at_cancel = Requests(DATA_ID_FW_STATUS).size();
    FinishJob();
    EXPECT_LE(Requests(DATA_ID_FW_STATUS).size(), polls_at_cancel + 1);  // at most the poll under way
    EXPECT_EQ(job.succeeded, 0);
    EXPECT_EQ(Requests(DATA_ID_FW_FINISH).size(), 1U);
    for (const std::string& line : messages_) {
        EXPECT_NE(line, "flashing completed.");
    }
}

TEST_F(FwJobSimTest, FlashWaitEndsAtItsBoundWithOneLine) {
    sim::DeviceOptions device = QuickDevice();
    device.faults.never_complete = true;
    StartDevice(device);
    // Must be set before RunJob. The same number appears in the expected last line, so the two
    // have to be changed together.
    settings_.flash_timeout_ms = 50;
    FwJob job = MakeJob(kDsp, dir_.Write("dsp.bin", std::vector<uint8_t>(600, 0x01)));
    RunJob(job);

    EXPECT_EQ(job.succeeded, 0);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "flashing not completed within 50 ms");
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), messages_.back()), 1);
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), kCancelledLine), 0);
    // The finish item did go out, which places the failure in the wait for flashing and not in the
    // upload.
    EXPECT_EQ(Requests(DATA_ID_FW_FINISH).size(), 1U);
    EXPECT_FALSE(rig_->Device().FlashedImage(kDsp).has_value());
}

TEST_F(FwJobSimTest, CancelDuringUploadStopsWithinOneChunk) {
    sim::DeviceOptions device = QuickDevice();
    // 0x100000 bytes make 5141 chunks of up to 204 bytes; at 2 ms for each acknowledgement the
    // upload needs over ten seconds, so the cancel is sure to land in the middle.
    device.faults.ack_delay_ms = 2;  // keeps the 1 MiB upload going far longer than the test
    StartDevice(device);
    FwJob job = MakeJob(kBios, dir_.Write("bios.bin", std::vector<uint8_t>(0x100000, 0x3C)));
    StartJob(job);
    // Offset 816 belongs to the fifth chunk, so the upload is well under way before the cancel.
    ASSERT_TRUE(WaitForChunkAt(4 * 204));

    thread_.Cancel();
    const size_t chunks_at_cancel = Requests(DATA_ID_FW_IMAGE).size();
    FinishJob();
    // The chunk being sent when the cancel arrives may still reach the journal, hence the one
    // extra.
    EXPECT_LE(Requests(DATA_ID_FW_IMAGE).size(), chunks_at_cancel + 1);
    EXPECT_EQ(job.succeeded, 0);
    EXPECT_TRUE(Requests(DATA_ID_FW_FINISH).empty());
    EXPECT_FALSE(rig_->Device().FlashedImage(kBios).has_value());
}

TEST_F(FwJobSimTest, OneFailedStatusReadGivesOneErrorLineThenTheProgressLine) {
    sim::DeviceOptions device = QuickDevice();
    // Refuses a single status read with code 6; the next one is answered, so the job can recover
    // and succeed.
    device.faults.nacks.push_back(sim::NackFault{DATA_ID_FW_STATUS, 6, 1});
    StartDevice(device);
    FwJob job = MakeJob(kArm, dir_.Write("arm.bin", std::vector<uint8_t>(300, 0x77)));
    RunJob(job);

    EXPECT_EQ(job.succeeded, 1);
    ASSERT_GE(messages_.size(), 4U);
    // The first two texts are the loading and connecting lines, so the refused read shows up as
    // the third.
    EXPECT_EQ(messages_[2], std::string("UECP_IO_Error: ") + ResultCodeName(ResultFromAckCode(6)));
    EXPECT_EQ(messages_[3], "waiting");
    size_t error_lines = 0;
    for (const std::string& line : messages_) {
        error_lines += StartsWith(line, "UECP_IO_Error") ? 1 : 0;
    }
    EXPECT_EQ(error_lines, 1U);
}

TEST_F(FwJobSimTest, FailedStatusReadAfterCancelNamesTheCancel) {
    sim::DeviceOptions device = QuickDevice();
    // Four refusals are armed although one is used: had the job gone on after the cancel, its next
    // read would be refused too and add a second error line, breaking the exact count of four
    // texts.
    device.faults.nacks.push_back(sim::NackFault{DATA_ID_FW_STATUS, 6, 4});
    StartDevice(device);
    FwJob job = MakeJob(kArm, dir_.Write("arm.bin", std::vector<uint8_t>(300, 0x77)));
    // The third text is the first refused status read: cancel right then, from the worker.
    observer_.OnMessageNumber(3, [this] { thread_.Cancel(); });
    RunJob(job);

    EXPECT_EQ(job.succeeded, 0);
    const std::string nack = std::string("UECP_IO_Error: ") + ResultCodeName(ResultFromAckCode(6));
    ASSERT_EQ(messages_.size(), 4U);
    EXPECT_EQ(messages_[2], nack);
    EXPECT_EQ(messages_[3], kCancelledLine);
    EXPECT_EQ(thread_.GetLastResult(), Result::kCancelledByUser);
    EXPECT_EQ(Requests(DATA_ID_FW_STATUS).size(), 0U);  // the one read was refused
}

TEST_F(FwJobSimTest, ShortSerialNumberKeepsThePlaceholdersTail) {
    sim::DeviceOptions device = QuickDevice();
    device.serial_no = "AB1";
    StartDevice(device);
    FwJob job = MakeJob(kArm, dir_.Write("arm.bin", std::vector<uint8_t>(10, 0x01)));
    RunJob(job);
    EXPECT_EQ(job.succeeded, 1);
    // The three characters read replace the start of the placeholder; the remaining seven, from
    // the dot on, stay.
    EXPECT_EQ(job.SerialNo(), "AB1.??????");
    // The last element of the array must stay the terminator, whatever length the device reports.
    EXPECT_EQ(job.serialNo[FwJob::kSerialNoChars - 1], '\0');
}

// The unit the job was decided for: another serial number ends it before anything is sent;
// the same one, however short or padded, goes on.
TEST_F(FwJobSimTest, AnotherSerialNumberThanTheExpectedEndsTheJobBeforeAnythingIsSent) {
    sim::DeviceOptions device = QuickDevice();
    device.serial_no = "AB1";
    StartDevice(device);
    const std::string image = dir_.Write("arm.bin", std::vector<uint8_t>(10, 0x01));
    // Both read from data item 20: one character more, even a blank, is another unit.
    for (const char* expected : {"AB2", "AB1 "}) {
        SCOPED_TRACE(expected);
        // A fresh thread for each turn, so that the outcome checked below cannot stem from the
        // turn before.
        FwThread thread;
        FwJob other = MakeJob(kArm, image);
        thread.SetJob(&other);
        thread.SetSettings(settings_);
        thread.SetExpectedSerialNo(expected);
        EXPECT_FALSE(thread.UpdateFirmware(other));
        EXPECT_EQ(other.succeeded, 0);
        EXPECT_EQ(thread.GetOutcome().cause, FwStopCause::kOtherDevice);
        // The outcome holds the number as the device gave it, without the placeholder's tail that
        // job.SerialNo() shows. The expected number is given in that same short form.
        EXPECT_EQ(thread.GetOutcome().serialNo, "AB1");
        // The journal keeps growing over both turns, so this has to be checked before the matching
        // job below sends its start item.
        EXPECT_TRUE(Requests(DATA_ID_FW_START).empty());
    }

    // Declared before the thread that reports to it, so it is destroyed after that thread.
    fwtest::RecordingObserver ended;
    FwThread same;
    FwJob job = MakeJob(kArm, image);
    same.SetJob(&job);
    same.SetObserver(&ended);
    same.SetSettings(settings_);
    same.SetExpectedSerialNo("AB1");
    // The matching number is tried on a worker, the mismatches above on the test's thread, so both
    // ways of running a job meet the check.
    ASSERT_EQ(same.Create(FwThread::kThreadName), 0);
    EXPECT_TRUE(ended.WaitEnded());
    same.Destroy();
    EXPECT_EQ(job.succeeded, 1);
    EXPECT_EQ(same.GetOutcome().serialNo, "AB1");
}

TEST_F(FwJobSimTest, UnreadableFileFailsAfterTheLoadingTextOnly) {
    StartDevice();
    // A directory exists but cannot be loaded as an image; the other path does not exist at all.
    // Both must fail alike.
    for (const std::string& path : {dir_.Path().string(), (dir_.Path() / "missing.bin").string()}) {
        SCOPED_TRACE(path);
        FwJob job = MakeJob(kArm, path);
        FwThread thread;
        EXPECT_FALSE(thread.UpdateFirmware(job));
        EXPECT_EQ(thread.TakeMessages(), std::vector<std::string>{"loading file:\"" + path + "\""});
        EXPECT_EQ(job.SerialNo(), "");
    }
    EXPECT_TRUE(rig_->Journal().Events("connect").empty());
}

TEST_F(FwJobSimTest, ImageOverItsSlotsBoundIsRefusedBeforeConnecting) {
    StartDevice();
    // 0x100001 is 1048577 bytes, one more than 1 MiB.
    const std::string path = dir_.Write("dsp.bin", std::vector<uint8_t>(0x100001, 0));
    FwJob job = MakeJob(kDsp, path);
    FwThread thread;
    EXPECT_FALSE(thread.UpdateFirmware(job));
    // Comparing the whole list also proves that no connecting line was written.
    EXPECT_EQ(thread.TakeMessages(),
              (std::vector<std::string>{"loading file:\"" + path + "\"",
                                        ImageTooLargeText(*FindImageInfo(kDsp), path, 0x100001)}));
    EXPECT_TRUE(rig_->Journal().Events("connect").empty());
}

TEST_F(FwJobSimTest, UnknownSlotFailsWithoutText) {
    StartDevice();
    const std::string path = dir_.Write("x.bin", {1, 2, 3});
    // The file itself is readable, so the slot is the one thing that can make this job fail.
    FwJob job = MakeJob(FwJob::kNoSlot, path);
    FwThread thread;
    EXPECT_FALSE(thread.UpdateFirmware(job));
    EXPECT_EQ(thread.TakeMessages(), std::vector<std::string>{"loading file:\"" + path + "\""});
    EXPECT_TRUE(rig_->Journal().Events("connect").empty());
}

TEST_F(FwJobSimTest, NoDeviceAtThePortIsAConnectError) {
    StartDevice();
    FwJob job = MakeJob(kArm, dir_.Write("arm.bin", {1, 2, 3}));
    // The job took its port while the server was still running; stopping it afterwards leaves a
    // port where nothing listens.
    rig_->Server().Stop();
    FwThread thread;
    EXPECT_FALSE(thread.UpdateFirmware(job));
    const std::vector<std::string> lines = thread.TakeMessages();
    // Loading, connecting and the error: the index below relies on exactly these three.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2], "UECP_IO_Error: IDS_ERR_CONNECT");
    EXPECT_EQ(job.SerialNo(), "");  // never reached the device
}

// The last two fields are expectations: how often the operator is asked and how many reboot
// requests reach the device.
struct RebootCase {
    const char* name;
    bool last_slot;
    fwtest::RebootAnswer answer;
    bool device_fails;
    size_t questions;
    size_t reboots;
};

void PrintTo(const RebootCase& c, std::ostream* os) {
    *os << c.name;
}

class FwRebootSimTest : public FwJobSimTest, public testing::WithParamInterface<RebootCase> {};

TEST_P(FwRebootSimTest, AskedOnlyAfterTheLastSlotSucceeded) {
    const RebootCase& c = GetParam();
    sim::DeviceOptions device = QuickDevice();
    if (c.device_fails) {
        device.faults.device_error = sim::DeviceErrorFault{5, 0};
    }
    StartDevice(device);
    // Lives in the test body while thread_ belongs to the fixture, so FinishJob must have stopped
    // the worker before this goes away.
    fwtest::FakeOperator person(c.answer);
    thread_.SetOperator(&person);
    FwJob job = MakeJob(kFpga, dir_.Write("fpga.bin", std::vector<uint8_t>(500, 0xC3)), c.last_slot);
    // StartJob is not used here because it would put the fixture's operator, which answers yes, in
    // place of this one.
    thread_.SetJob(&job);
    thread_.SetObserver(&observer_);
    thread_.SetSettings(settings_);
    ASSERT_EQ(thread_.Create(FwThread::kThreadName), 0);
    FinishJob();

    EXPECT_EQ(job.succeeded, c.device_fails ? 0 : 1);
    const std::vector<std::string> questions = person.Questions();
    ASSERT_EQ(questions.size(), c.questions);
    if (!questions.empty()) {
        EXPECT_EQ(questions[0], kRebootQuestion);
    }
    size_t reboots = 0;
    // Requests() selects by data item, but a reboot is recognised by its message id, so the
    // journal is searched directly.
    for (const sim::JournalEntry& entry : rig_->Journal().Events("request")) {
        reboots += entry.Number("message_id") == MSG_ID_REBOOT ? 1 : 0;
    }
    EXPECT_EQ(reboots, c.reboots);
}

// The two cases without a question use an operator that would say yes, so a question asked by
// mistake would show up as a reboot as well.
INSTANTIATE_TEST_SUITE_P(
    Batches, FwRebootSimTest,
    testing::Values(RebootCase{"LastSlotOk", true, fwtest::RebootAnswer::kYes, false, 1, 1},
                    RebootCase{"LastSlotCancel", true, fwtest::RebootAnswer::kNo, false, 1, 0},
                    RebootCase{"NotLastSlot", false, fwtest::RebootAnswer::kYes, false, 0, 0},
                    RebootCase{"LastSlotFailed", true, fwtest::RebootAnswer::kYes, true, 0, 0}),
    [](const testing::TestParamInfo<RebootCase>& param_info) { return param_info.param.name; });

}  // namespace
