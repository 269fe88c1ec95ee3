/*
 * Tests the question whether a device may be restarted, first the reading of a single answer and
 * then a run over several devices. RebootFleet stands in for the terminal: the typed answers wait
 * in a pipe, the questions go to one temporary file and the reporter's lines to another. That lets
 * a test check separately what was asked and what was told.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/fleet/RebootQuestion.h"
#include "cli/output/LineReporter.h"
#include "update/FwOperator.h"

namespace {

TEST(RebootQuestionTest, ReadsEachAnswer) {
    // Case, a leading blank and a trailing "\r" do not matter. An empty or unknown answer is a no,
    // so a device restarts only on a clear yes.
    const std::pair<const char*, RebootAnswer> cases[] = {
        {"y", RebootAnswer::kYes},      {" Y", RebootAnswer::kYes},       {"j", RebootAnswer::kYes},
        {"n", RebootAnswer::kNo},       {"", RebootAnswer::kNo},          {"x", RebootAnswer::kNo},
        {"a", RebootAnswer::kYesToAll}, {"A\r", RebootAnswer::kYesToAll}, {"q", RebootAnswer::kNoToAll},
    };
    for (const auto& [line, answer] : cases) {
        EXPECT_EQ(ReadRebootAnswer(line), answer) << '"' << line << '"';
    }
}

// A fleet asked on a terminal: the question in English (the German one after it under a German
// locale), each answer told as "rebooting" or not, and an "all" answer settles every later
// device without asking again.
class RebootFleet {
public:
    // All answers are written before the first question is asked. They have to fit into the pipe's
    // buffer, as nobody reads while this write runs.
    explicit RebootFleet(const std::string& typed, const char* language)
        : out_(std::tmpfile()), said_(std::tmpfile()) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        // With the writing end closed, a question beyond the typed answers meets the end of the
        // input instead of waiting forever.
        close(ends[1]);
        input_ = ends[0];
        question_ = std::make_unique<RebootQuestion>(RebootChoice::kAsk,
                                                     RebootQuestion::Terminal{input_, out_, true, language});
        reporter_ = std::make_unique<LineReporter>(said_, LineDetail::kAll);
        question_->SetReporter(reporter_.get());
    }
    // This body runs before the members are destroyed, so the destructors of question_ and
    // reporter_ must not use the descriptor or the files any more.
    ~RebootFleet() {
        close(input_);
        std::fclose(out_);
        std::fclose(said_);
    }
    std::vector<bool> AskAll(int devices) {
        std::vector<bool> answers;
        for (int i = 1; i <= devices; ++i) {
            answers.push_back(question_->Ask("h:" + std::to_string(i), kRebootQuestion));
        }
        return answers;
    }
    // Flushes what is still buffered and reads from the start to the end. The position is then at
    // the end again, so the text can be fetched more than once, and later output is appended.
    static std::string Text(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }
    std::string Asked() { return Text(out_); }
    std::string Said() { return Text(said_); }

private:
    int input_ = -1;
    std::FILE* out_;
    std::FILE* said_;
    std::unique_ptr<RebootQuestion> question_;
    std::unique_ptr<LineReporter> reporter_;
};

TEST(RebootQuestionTest, AnAllAnswerSettlesEveryLaterDevice) {
    // Device 1 takes "n" and device 2 takes "a"; devices 3 and 4 get their yes without a question,
    // although no input is left for them.
    RebootFleet yes_to_all("n\na\n", "en");
    EXPECT_EQ(yes_to_all.AskAll(4), (std::vector<bool>{false, true, true, true}));
    const std::string asked = yes_to_all.Asked();
    EXPECT_NE(asked.find("h:2: the device must be restarted"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("h:3:"), std::string::npos) << "asked again after \"a\": " << asked;
    EXPECT_EQ(asked.find("Gerät"), std::string::npos) << "German in an English run: " << asked;
    // Device 1 was refused and has no line, while devices 3 and 4 are told although they were not
    // asked.
    EXPECT_EQ(yes_to_all.Said(), "h:2: rebooting\nh:3: rebooting\nh:4: rebooting\n");

    // "y" holds for device 1 only; "q" then refuses device 2 and also device 3, which is not
    // asked.
    RebootFleet no_to_all("y\nq\n", "de");
    EXPECT_EQ(no_to_all.AskAll(3), (std::vector<bool>{true, false, false}));
    // The English question must appear in a German run too.
    EXPECT_NE(no_to_all.Asked().find(std::string("h:1: ") + std::string(kRebootQuestion)), std::string::npos)
        << no_to_all.Asked();
    EXPECT_EQ(no_to_all.Said(), "h:1: rebooting\n");
}

}  // namespace
