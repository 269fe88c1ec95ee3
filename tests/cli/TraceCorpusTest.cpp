// The regression corpus: every trace under tests/traces is replayed by qdm05-sim --replay
// through zel-fwupdate update and must end as the outcome recorded beside it
// (NAME.expected.json). A trace from the field becomes a test by dropping both files there
// (docs/traces.md).
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// The path is fixed when the tests are built, so the corpus is read from the source tree whatever
// directory the tests are started in.
const std::filesystem::path kCorpus = std::filesystem::path(ZEL_SOURCE_DIR) / "tests" / "traces";
constexpr const char* kTraceSuffix = ".jsonl";
constexpr const char* kExpectedSuffix = ".expected.json";

// Gathers the test parameters, so it runs before any test body. A missing corpus directory makes
// directory_iterator throw here, not inside one test.
std::vector<std::string> TraceNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        const std::string file = entry.path().filename().string();
        const std::string suffix = kTraceSuffix;
        // The size check comes first because the sizes are unsigned and the subtraction would wrap
        // for a short file name; being strict, it also drops a file called just ".jsonl".
        // "a.jsonl" has 7 characters, the suffix 6: the comparison starts at 1 and the name is
        // "a". "a.expected.json" ends in "d.json" and is passed over.
        if (file.size() > suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(file.substr(0, file.size() - suffix.size()));
        }
    }
    // A directory is listed in no particular order; sorting keeps the order of the tests the same
    // from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

class TraceCorpusTest : public UpdateProcessTest, public testing::WithParamInterface<std::string> {};

TEST_P(TraceCorpusTest, ReplayEndsAsRecorded) {
    const std::string trace = (kCorpus / (GetParam() + kTraceSuffix)).string();
    const QJsonObject expected =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(kCorpus / (GetParam() + kExpectedSuffix))))
            .object();
    // Text that is no JSON object parses to an empty object. Going on with it would turn the slot
    // into an empty option name and the size into 0.
    ASSERT_FALSE(expected.isEmpty()) << "no outcome beside " << trace;
    const std::string journal = (dir_ / "journal.jsonl").string();
    const std::vector<int> ports = StartSim({"--replay", trace, "--journal", journal});
    ASSERT_EQ(ports.size(), 1U) << "the simulator refused " << trace;

    // The slot serves twice: "arm" becomes the option --arm and the file arm.bin. Only the length
    // comes from the expected file; the image's content is MakeImage()'s.
    const std::string slot = expected.value("slot").toString().toStdString();
    const auto bytes = static_cast<size_t>(expected.value("image_bytes").toInt());
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--" + slot,
                       MakeImage(slot + ".bin", bytes), "--no-reboot", "--json", "--log", Log()});
    EXPECT_EQ(cli->Wait(), expected.value("exit_code").toInt()) << cli->Errors();
    QJsonObject job_end;
    for (const QJsonObject& event : JsonLines(cli->Output())) {
        if (event.value("event") == "job_end") {
            job_end = event;
        }
    }
    // Without a job_end event the object stays empty and its values are undefined, which equals no
    // recorded text. A field absent on both sides compares equal, so a reason need not be recorded
    // where the event has none.
    EXPECT_EQ(job_end.value("result"), expected.value("result"));
    EXPECT_EQ(job_end.value("reason"), expected.value("reason"));
    // A matching outcome is not enough: the simulator answers a request missing from the trace by
    // itself, and the update could then end as recorded by chance.
    EXPECT_EQ(ReadText(journal).find("replay_missing"), std::string::npos)
        << "the update asked what the trace does not hold:\n"
        << ReadText(journal);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TraceCorpusTest, testing::ValuesIn(TraceNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             // gtest takes only letters, digits and underscores here: "dsp-nack.2"
                             // becomes "dsp_nack_2". Two traces whose names differ only in
                             // replaced characters would collide, and gtest refuses duplicate test
                             // names.
                             std::string name = param.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; },
                                 '_');
                             return name;
                         });

}  // namespace
}  // namespace clitest
