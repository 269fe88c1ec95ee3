/*
 * Tests two checks of the paths given to options. FindOutputClash looks for an output that is the
 * same file as an input or another output, and FindUnwritableOutput for an output that cannot be
 * written. Both return a refusal that names the option, or an empty text when there is nothing to
 * refuse. The tests build real files, links and a FIFO in a temporary folder, because the answers
 * depend on what is on the disk.
 */
#include "cli/records/OutputPaths.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

struct ClashCase {
    const char* what;
    std::vector<NamedPath> inputs;
    std::vector<NamedPath> outputs;
    std::string clash;  // the refusal's beginning; empty: none
};

TEST(OutputPathsTest, AnOutputThatIsAnInputOrAnotherOutputIsRefusedNamingBothOptions) {
    testsupport::TempFolder folder;
    const std::filesystem::path dir = folder.Path();
    const std::string image = (dir / "arm.bin").string();
    const std::string hosts = (dir / "fleet.txt").string();
    std::ofstream(image) << "image";
    std::ofstream(hosts) << "10.0.0.1\n";
    // The link's name has nothing in common with arm.bin, so only following it shows that a report
    // would overwrite the image.
    std::filesystem::create_symlink(image, dir / "link.md");
    // The folder has to exist for dir/sub/../fleet.state to lead to dir/fleet.state. The state
    // file itself is not created, so the clash must be found for a file that is not there yet.
    std::filesystem::create_directory(dir / "sub");
    const std::string link = (dir / "link.md").string();
    const std::string state = (dir / "fleet.state").string();
    const std::string respelled_state = (dir / "sub" / ".." / "fleet.state").string();
    const std::vector<NamedPath> inputs = {{"--arm", image}, {"--hosts-file", hosts}};
    // When two outputs clash, the later one is named first: --report is the same file as --state.
    // Two outputs may share /dev/null, since it is no regular file and nothing in it can be
    // overwritten.
    const ClashCase cases[] = {
        {"report over the image",
         inputs,
         {{"--report", image}},
         "--report \"" + image + "\" is the same file as --arm \"" + image + "\""},
        {"log into the image",
         inputs,
         {{"--log", image}},
         "--log \"" + image + "\" is the same file as --arm"},
        {"state into the hosts file",
         inputs,
         {{"--state", hosts}},
         "--state \"" + hosts + "\" is the same file as --hosts-file \"" + hosts + "\""},
        {"report through a link to the image",
         inputs,
         {{"--report", link}},
         "--report \"" + link + "\" is the same file as --arm \"" + image + "\""},
        {"state and report, not there yet",
         inputs,
         {{"--state", state}, {"--report", respelled_state}},
         "--report \"" + respelled_state + "\" is the same file as --state \"" + state + "\""},
        {"files of their own",
         inputs,
         {{"--log", (dir / "a.log").string()}, {"--state", state}, {"--report", (dir / "r.md").string()}},
         ""},
        {"no regular file", inputs, {{"--log", "/dev/null"}, {"--report", "/dev/null"}}, ""},
    };
    for (const ClashCase& clash : cases) {
        const std::string refusal = FindOutputClash(clash.inputs, clash.outputs);
        if (clash.clash.empty()) {
            EXPECT_EQ(refusal, "") << clash.what;
        } else {
            // rfind from position 0 can match only at the start, so this is a prefix test; the row
            // "log into the image" leaves out the end of its message.
            EXPECT_EQ(refusal.rfind(clash.clash, 0), 0u) << clash.what << ": " << refusal;
        }
    }
}

TEST(OutputPathsTest, AnOutputThatCannotBeWrittenIsFoundBeforeTheRun) {
    testsupport::TempFolder folder;
    const std::filesystem::path dir = folder.Path();
    const std::string fifo = (dir / "fifo").string();
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so a check
    // that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (dir / "missing" / "r.md").string();
    EXPECT_EQ(FindUnwritableOutput({{"--log", fifo}}),
              "--log \"" + fifo + "\" is a FIFO or socket, not a regular file");
    EXPECT_EQ(FindUnwritableOutput({{"--report", missing}}),
              "--report: cannot write \"" + missing + "\": No such file or directory");
    EXPECT_EQ(FindUnwritableOutput({{"--report", dir.string()}}),
              "--report: cannot write \"" + dir.string() + "\": is no regular file");
    // Neither output is refused: r.md is missing but its folder exists, and /dev/full can be
    // opened, as it fails only when something is written to it.
    EXPECT_EQ(FindUnwritableOutput({{"--report", (dir / "r.md").string()}, {"--log", "/dev/full"}}), "");
}

}  // namespace
