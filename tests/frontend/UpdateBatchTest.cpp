/*
 * Checks how the fields an operator fills in become a batch of update jobs, or one refusal text
 * for the whole batch. The fixture creates real image files and valid fields with nothing ticked,
 * so a test changes just the fields it is about before calling CheckBatch. The result and summary
 * texts are tested apart, on a job filled in by hand.
 */
#include "frontend/UpdateBatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/TempFolder.h"

namespace {

using testing_support::ProgramIn;
using testing_support::TempFolder;
using testing_support::WriteAll;

class UpdateBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_.Path() / "images");
        WriteAll(folder_.File("images/bios.bin"), "b");
        WriteAll(folder_.File("images/arm.bin"), "a");
        WriteAll(folder_.File("images/dsp.bin"), "d");
        // Exists but holds no bytes, which is refused with a text of its own and not as a missing
        // file.
        WriteAll(folder_.File("images/empty.bin"), "");
        fields_.host = "192.168.1.20";
        fields_.port = "6666";
        // Indexed by slot, in the order BIOS, ARM, DSP, FPGA. The "./" paths are looked up in the
        // program folder set by program_, and the FPGA slot's missing file does no harm while it
        // is not ticked.
        fields_.files = {"./images/bios.bin", folder_.File("images/arm.bin"), "./images/dsp.bin", ""};
    }

    TempFolder folder_;
    ProgramIn program_{folder_.Path()};
    BatchFields fields_;
};

TEST_F(UpdateBatchTest, TickedSlotsBecomeRecordsWithTheFieldsPathsAndTheLastSlotIsNoted) {
    // Nothing ticked is not refused, so an empty refusal alone does not mean there is work; the
    // count has to be looked at too.
    EXPECT_EQ(CheckBatch(fields_).count, 0);
    EXPECT_EQ(CheckBatch(fields_).refusal, "");

    fields_.ticked = {false, true, true, false};
    const BatchPlan plan = CheckBatch(fields_);
    EXPECT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.count, 2);
    EXPECT_EQ(plan.lastSlot, 2);
    // Jobs stay at the index of their slot and are not moved together: with slots 1 and 2 ticked,
    // entries 0 and 3 are marked as unused.
    EXPECT_EQ(plan.jobs[0].slot, FwJob::kNoSlot);
    EXPECT_EQ(plan.jobs[3].slot, FwJob::kNoSlot);
    EXPECT_EQ(plan.jobs[1].slot, 1);
    EXPECT_EQ(plan.jobs[2].slot, 2);
    // The record keeps the path as the field shows it, not the full path it stands for.
    EXPECT_EQ(plan.jobs[2].ImagePath(), "./images/dsp.bin");
    EXPECT_EQ(plan.jobs[1].ImagePath(), folder_.File("images/arm.bin"));
    EXPECT_EQ(plan.jobs[2].Host(), "192.168.1.20");
    EXPECT_EQ(plan.jobs[2].port, 6666);
    EXPECT_EQ(plan.jobs[2].succeeded, 0);
    EXPECT_EQ(plan.jobs[2].isLastSlot, 0);  // set by the running pass
}

TEST_F(UpdateBatchTest, FirstProblemOfAnyTickedSlotRefusesTheWholeBatch) {
    // One character more than the 255 a host may have.
    const std::string long_host(256, 'h');
    const std::string long_folder = std::string(120, 'n') + "/" + std::string(120, 'n');
    // 2 + 241 + 9 = 252 characters, just within the limit of 255.
    const std::string long_name = "./" + long_folder + "/bios.bin";
    const struct {
        std::array<bool, kFwSlotCount> ticked;
        // The slot whose file is replaced; the others keep the fixture's files. With slots 0 and 2
        // ticked and slot 2 changed, a good BIOS image does not save the batch.
        int32_t changed_slot;
        std::string file;
        std::string host;
        std::string port;
        std::string refusal;
    } cases[] = {
        {{false, false, false, true}, 3, "", "h", "1", "file not found: \r\n"},
        {{true, false, true, false},
         2,
         "./images/missing.bin",
         "h",
         "1",
         "file not found: ./images/missing.bin\r\n"},
        {{true, false, false, false}, 0, "./images", "h", "1", "file not found: ./images\r\n"},
        {{false, true, false, false},
         1,
         "./images/empty.bin",
         "h",
         "1",
         "empty image file for ARM: ./images/empty.bin\r\n"},
        {{true, false, true, false},
         2,
         folder_.File("images/empty.bin"),
         "h",
         "1",
         "empty image file for DSP: " + folder_.File("images/empty.bin") + "\r\n"},
        {{true, false, false, false}, 0, "./images/bios.bin", "h", "65536", "invalid port: 65536\r\n"},
        {{true, false, false, false}, 0, "./images/bios.bin", "h", "-1", "invalid port: -1\r\n"},
        {{true, false, false, false},
         0,
         "./images/bios.bin",
         "h",
         "text",
         "invalid port: \"text\" is not a number\r\n"},
        {{true, false, false, false},
         0,
         "./images/bios.bin",
         "h",
         "",
         "invalid port: \"\" is not a number\r\n"},
        {{true, false, false, false},
         0,
         "./images/bios.bin",
         long_host,
         "1",
         "Host/IP too long (at most 255 characters): " + long_host + "\r\n"},
    };
    for (const auto& entry : cases) {
        // A copy for each row, so no change carries over to the next one or to the checks after
        // the loop.
        BatchFields fields = fields_;
        fields.ticked = entry.ticked;
        fields.files[static_cast<size_t>(entry.changed_slot)] = entry.file;
        fields.host = entry.host;
        fields.port = entry.port;
        EXPECT_EQ(CheckBatch(fields).refusal, entry.refusal) << entry.file << " " << entry.port;
    }

    // A name that fits the record as the field shows it, however long its full path is.
    std::filesystem::create_directories(folder_.Path() / long_folder);
    // substr(2) drops the "./", as File() already puts the folder in front.
    WriteAll(folder_.File(long_name.substr(2)), "x");
    fields_.ticked = {true, false, false, false};
    fields_.files[0] = long_name;
    const BatchPlan plan = CheckBatch(fields_);
    EXPECT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.jobs[0].ImagePath(), long_name);
    // 2 + 241 + 16 = 259 characters. The file is created all the same, so the refusal is about the
    // length and not about a missing file.
    fields_.files[0] = "./" + long_folder + "/longer-name.bin";  // past the record's 255 characters
    WriteAll(folder_.File(fields_.files[0].substr(2)), "x");
    EXPECT_EQ(CheckBatch(fields_).refusal,
              "file name too long (at most 255 characters): " + fields_.files[0] + "\r\n");
}

TEST_F(UpdateBatchTest, PortBoundsAreAccepted) {
    fields_.ticked = {true, false, false, false};
    // Blanks around the number and a plus sign are accepted. std::stoi reads them the same way, so
    // " 80 " gives 80 on both sides.
    for (const char* port : {"0", "65535", " 80 ", "+443"}) {
        fields_.port = port;
        const BatchPlan plan = CheckBatch(fields_);
        EXPECT_EQ(plan.refusal, "") << port;
        EXPECT_EQ(plan.jobs[0].port, std::stoi(port)) << port;
    }
}

TEST(UpdateBatchTextTest, ResultAndSummaryTexts) {
    // Zeroed, so the job starts as failed and with an empty serial number, which leaves a blank
    // right after "S/N:".
    FwJob job{};
    job.slot = 0;
    ASSERT_TRUE(job.SetHost("10.0.0.7"));
    EXPECT_EQ(JobResultText(job), "S/N: (IP:10.0.0.7) - BIOS - update FAILED");
    job.slot = 3;
    job.succeeded = 1;
    // copy() adds no terminating zero; the one that ends the text comes from the zeroed record.
    std::string("005.000001").copy(job.serialNo, 10);
    EXPECT_EQ(JobResultText(job), "S/N:005.000001 (IP:10.0.0.7) - FPGA - update OK");
    EXPECT_EQ(BatchSummaryText(2), "2 firmware update(s) successfull");
}

}  // namespace
