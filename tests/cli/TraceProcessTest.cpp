// Field traces end to end: zel-fwupdate --trace records a simulated device, qdm05-sim --replay
// plays it, and the update meets the same device again: the same frames byte for byte
// (sequence counters, free words, echoed fields) and the same outcome.
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

constexpr size_t kImageBytes = 1000;  // five chunks

// What the tests compare of one update. The result stays empty if the run printed no job_end
// event, and the exit code is -1 until the process has been waited for.
struct UpdateRun {
    int exit_code = -1;
    std::string result;  // of the job_end event
    std::string errors;
};

// The hex of every frame the device sent, in order, and the lines of the trace as JSON.
std::vector<std::string> DeviceFrames(const std::vector<QJsonObject>& trace) {
    std::vector<std::string> frames;
    for (const QJsonObject& line : trace) {
        // Frames the host sent are left out: the comparison is about what the device answers, and
        // in which order.
        if (line.value("event") == "frame" && line.value("dir") == "received") {
            frames.push_back(line.value("hex").toString().toStdString());
        }
    }
    return frames;
}

// Adds to the process fixture one fixed image and Update(), which sends it to a port of the
// simulator. Since the recording and the replayed run share image, slot and options, a difference
// between their frames comes from the device side.
class TraceProcessTest : public UpdateProcessTest {
protected:
    // The extra words go behind the common ones, which is how a run gets its --trace. Wait() comes
    // before the output is parsed, so the events of the whole run are there.
    UpdateRun Update(int port, const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"update", "--host", "127.0.0.1:" + std::to_string(port),
                                              "--arm",  image_,   "--no-reboot",
                                              "--json", "--log",  Log()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto cli = RunCli(arguments);
        UpdateRun run;
        run.exit_code = cli->Wait();
        run.errors = cli->Errors();
        for (const QJsonObject& event : JsonLines(cli->Output())) {
            if (event.value("event") == "job_end") {
                run.result = event.value("result").toString().toStdString();
            }
        }
        return run;
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Created while the fixture is constructed, after its base class and before SetUp(), so
    // MakeImage() has to work by then.
    const std::string image_ = MakeImage("arm.bin", kImageBytes);
};

// One kind of device to record. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores. The exit code is the one the recording must end with; the
// replay is then measured against the recording.
struct ReplayCase {
    const char* name;
    std::vector<std::string> device;  // the simulator's options while recording
    int exit_code;
};

class ReplayTest : public TraceProcessTest, public testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayTest, ReplayedDeviceSendsTheRecordedFramesAndTheUpdateEndsAlike) {
    std::vector<std::string> recording = {"--flash-ms", "0"};
    recording.insert(recording.end(), GetParam().device.begin(), GetParam().device.end());
    const int recorded_port = StartSim(recording).at(0);
    const UpdateRun first = Update(recorded_port, {"--trace", Path("first.jsonl")});
    // Stops here if the recording itself went wrong, since a replay that agrees with a wrong
    // recording would prove nothing.
    ASSERT_EQ(first.exit_code, GetParam().exit_code) << first.errors;

    // The case's device options are deliberately absent: the special sequence numbers, filled
    // words or errors can now come only from the trace.
    const int replay_port =
        StartSim({"--replay", Path("first.jsonl"), "--journal", Path("journal.jsonl")}).at(0);
    // This run writes a trace of its own, so that both sides of the comparison below are taken by
    // the same recorder.
    const UpdateRun again = Update(replay_port, {"--trace", Path("again.jsonl")});
    EXPECT_EQ(again.exit_code, first.exit_code) << again.errors;
    EXPECT_EQ(again.result, first.result);

    const std::vector<std::string> recorded = DeviceFrames(JsonLines(ReadText(Path("first.jsonl"))));
    // Two empty lists would compare equal, so the recording must hold at least one received frame.
    EXPECT_FALSE(recorded.empty());
    EXPECT_EQ(DeviceFrames(JsonLines(ReadText(Path("again.jsonl")))), recorded);
    EXPECT_EQ(ReadText(Path("journal.jsonl")).find("replay_missing"), std::string::npos);
}

// Three devices that update well and one that fails: a recorded error has to come back in the
// replay with exit code 1, just as a success does with 0.
INSTANTIATE_TEST_SUITE_P(
    Devices, ReplayTest,
    testing::Values(ReplayCase{"plain", {}, 0}, ReplayCase{"own_sequence", {"--own-sequence", "200"}, 0},
                    ReplayCase{
                        "free_words_and_zero_echoes", {"--fill-free-words", "--echoed-fields", "zero"}, 0},
                    ReplayCase{"device_error", {"--device-error", "-11@50"}, 1}),
    [](const testing::TestParamInfo<ReplayCase>& param) { return std::string(param.param.name); });

TEST_F(TraceProcessTest, RequestTheTraceDoesNotHoldIsJournalledAndAnsweredByTheModel) {
    const int recorded_port = StartSim({"--flash-ms", "0"}).at(0);
    ASSERT_EQ(Update(recorded_port, {"--trace", Path("first.jsonl")}).exit_code, 0);
    // The model's own --flash-ms is given beside --replay because the simulator falls back on the
    // model for what the trace lacks.
    const int replay_port =
        StartSim({"--replay", Path("first.jsonl"), "--journal", Path("journal.jsonl"), "--flash-ms", "0"})
            .at(0);
    // An update's trace holds no identification: the simulator answers it itself.
    auto cli = RunCli({"info", "--host", "127.0.0.1:" + std::to_string(replay_port)});
    EXPECT_EQ(cli->Wait(), 0) << cli->Errors();
    EXPECT_NE(cli->Output().find("FW_VERSION.ARM=1.2.0.3"), std::string::npos) << cli->Output();
    const std::string journal = ReadText(Path("journal.jsonl"));
    // The search is for literal text, so the journal must write event and kind next to each other,
    // in this order and without spaces.
    EXPECT_NE(journal.find(R"("event":"replay_missing","kind":"COMMON_INFO get")"), std::string::npos)
        << journal;
}

TEST_F(TraceProcessTest, MaskedTraceNamesNoAddressNorSerialNumberAndStillReplays) {
    const int recorded_port = StartSim({"--flash-ms", "0", "--serial-no", "777.123456"}).at(0);
    ASSERT_EQ(Update(recorded_port, {"--trace", Path("masked.jsonl"), "--trace-mask"}).exit_code, 0);
    const std::string trace = ReadText(Path("masked.jsonl"));
    EXPECT_EQ(trace.find("127.0.0.1"), std::string::npos);
    EXPECT_NE(trace.find(R"("device":"device-1")"), std::string::npos);
    // "777.123456" in hex: nowhere in any frame.
    EXPECT_EQ(trace.find("3737372E313233343536"), std::string::npos);

    // This second run is unmasked, so what its log shows as the serial number is what the replayed
    // device sent.
    const int replay_port = StartSim({"--replay", Path("masked.jsonl")}).at(0);
    EXPECT_EQ(Update(replay_port, {}).exit_code, 0);
    // The ten X are as long as "777.123456": masking keeps the field's length. The address is that
    // of the live connection, hence in clear.
    EXPECT_NE(ReadText(Log()).find("S/N:XXXXXXXXXX (IP:127.0.0.1)"), std::string::npos);
}

// On Linux a write to /dev/full fails with "No space left on device", which gives a write error
// without filling a disk. Comparing the complete error output, not searching in it, is what proves
// that the message comes once.
TEST_F(TraceProcessTest, TraceThatCannotBeWrittenIsToldOnceAndTheUpdateGoesOn) {
    const int port = StartSim({"--flash-ms", "0"}).at(0);
    const UpdateRun run = Update(port, {"--trace", "/dev/full"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.result, "OK");
    EXPECT_EQ(Lines(run.errors),
              (std::vector<std::string>{"zel-fwupdate: cannot write the trace file /dev/full: No "
                                        "space left on device; the run goes on without it"}));
}

// The trace path is also the image path. The refusal must come before the trace file is opened for
// writing, as that could cut the image to nothing; the unchanged size shows it did not.
TEST_F(TraceProcessTest, TraceNeverReplacesAnInput) {
    auto cli = RunCli({"update", "--host", "127.0.0.1:1", "--arm", image_, "--no-reboot", "--trace", image_});
    EXPECT_EQ(cli->Wait(), 2);
    EXPECT_EQ(ReadText(image_).size(), kImageBytes);
}

}  // namespace
}  // namespace clitest
