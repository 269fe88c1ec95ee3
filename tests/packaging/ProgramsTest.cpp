/*
 * Starts the built programs as child processes and compares what they print with the expected
 * version text, the manual pages and the bash completion script. The help output is the reference:
 * option names are pulled out of it as sets and held against the names found in a roff page or
 * offered by the completion. The completion runs in a real bash with hand-made COMP_ variables, so
 * no interactive shell is needed. Program paths and the source folder come in as macros, and the
 * programs must exist at those paths before the tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProgramVersion.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ChildProcess;

// The name is also the name expected in the version text and the stem of the manual page's file
// name, so changing it affects both checks.
struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {
    {"zel-fwupdate", ZEL_FWUPDATE_PATH},
    {"qdm05-sim", QDM05_SIM_PATH},
    {"ZelFirmwareUpdate2", ZEL_DESKTOP_TOOL_PATH},
};

// A file that cannot be opened gives an empty text and no error, so a missing manual page shows up
// as each of its options being missing.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every "--name" in a text; roff writes the dashes as "\-".
std::set<std::string> LongOptions(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::set<std::string> options;
    // A name has to start and end with a lower-case letter and be at least two letters long:
    // "--xml," gives "--xml", and a row of dashes gives nothing.
    const std::regex option(R"(--[a-z][a-z-]*[a-z])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator();
         ++it) {
        options.insert(it->str());
    }
    return options;
}

// Joins both streams, output first, so a message is found whichever stream carried it; their order
// in time is lost.
std::string RunToEnd(const std::string& program, const std::vector<std::string>& arguments, int& exit_code) {
    ChildProcess child(program, arguments);
    exit_code = child.Wait();
    return child.Output() + child.Errors();
}

// The comparison is exact, with one newline at the end and nothing on standard error, so a single
// extra line of warning fails it.
TEST(ProgramsTest, EachProgramNamesItsVersionAndBuildTypeWithoutNeedingADisplay) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        ChildProcess child(program.path, {"--version"});
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(child.Output(), platform::VersionText(program.name) + "\n");
        EXPECT_EQ(child.Errors(), "");
    }
}

// The loops below run over this list, but the completion test spells the six names out again in
// order, so a new command has to be added in both places.
const char* const kCommands[] = {"update", "plan", "info", "get", "set", "functions"};

// The long options the program's helps name: the top help's and, for zel-fwupdate, each
// command's own.
std::set<std::string> OptionsInHelp(const Program& program) {
    int exit_code = -1;
    std::set<std::string> options = LongOptions(RunToEnd(program.path, {"--help"}, exit_code));
    EXPECT_EQ(exit_code, 0);
    // Compared as a std::string because == on the char pointer would compare addresses.
    if (std::string(program.name) == "zel-fwupdate") {
        for (const std::string command : kCommands) {
            const std::set<std::string> own =
                LongOptions(RunToEnd(program.path, {command, "--help"}, exit_code));
            EXPECT_EQ(exit_code, 0);
            options.insert(own.begin(), own.end());
        }
    }
    return options;
}

// The check goes one way: an option that the page documents but the help does not name passes.
TEST(ProgramsTest, EachManualPageDocumentsEveryOptionTheHelpLists) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const std::set<std::string> in_help = OptionsInHelp(program);
        // Also guards the loop below, which would check nothing and pass if the help had yielded
        // no options.
        EXPECT_TRUE(in_help.count("--version") == 1);
        const std::string page = ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/man/" + program.name + ".1");
        const std::set<std::string> in_page = LongOptions(page);
        for (const std::string& option : in_help) {
            EXPECT_EQ(in_page.count(option), 1U) << option << " is missing from the manual page";
        }
    }
}

// What the completion offers after "zel-fwupdate WORDS...", the last word being completed, in
// folder (the test's own when empty).
std::vector<std::string> Complete(const std::string& words, const std::string& folder = "") {
    // The words are pasted in as bash source, so '' stands for an empty last word: "update --arm
    // ''" makes four words with the program's path, and COMP_CWORD becomes 3. The folder and
    // source paths stand in single quotes and must not contain one.
    const std::string script = (folder.empty() ? "" : "cd '" + folder + "'\n") + "source '" +
                               std::string(ZEL_SOURCE_DIR) +
                               "/packaging/zel-fwupdate.bash-completion'\n"
                               "COMP_WORDS=('" ZEL_FWUPDATE_PATH "' " +
                               words +
                               ")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_zel_fwupdate\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    ChildProcess bash("/bin/bash", {"-c", script});
    EXPECT_EQ(bash.Wait(), 0) << bash.Errors();
    std::vector<std::string> offered;
    std::istringstream lines(bash.Output());
    for (std::string line; std::getline(lines, line);) {
        // For an empty COMPREPLY printf still prints one blank line; dropping it makes "nothing
        // offered" an empty vector.
        if (!line.empty()) {
            offered.push_back(line);
        }
    }
    return offered;
}

// Each command's completion offers exactly the options its own help lists.
TEST(ProgramsTest, CompletionOffersEachCommandTheOptionsItsHelpLists) {
    EXPECT_EQ(Complete("''"),
              (std::vector<std::string>{"update", "plan", "info", "get", "set", "functions"}));
    int exit_code = -1;
    for (const std::string command : kCommands) {
        SCOPED_TRACE(command);
        const std::vector<std::string> completed = Complete(command + " --");
        // Sets are compared because the order of the options does not matter here; an option
        // offered twice would go unnoticed.
        const std::set<std::string> offered(completed.begin(), completed.end());
        EXPECT_EQ(offered, LongOptions(RunToEnd(ZEL_FWUPDATE_PATH, {command, "--help"}, exit_code)));
        for (const std::string& option : offered) {
            // The option is given bare, so the command may well fail for other reasons, such as a
            // missing value. The exit code is therefore ignored and just the two messages about an
            // unrecognised option count.
            const std::string answer = RunToEnd(ZEL_FWUPDATE_PATH, {command, option}, exit_code);
            EXPECT_EQ(answer.find("is no option of"), std::string::npos) << answer;
            EXPECT_EQ(answer.find("unknown option"), std::string::npos) << answer;
        }
    }
}

// A slot option offers image-like files (and folders to go into) first; any file when there is
// none.
TEST(ProgramsTest, CompletionOffersImageFilesFirstForASlot) {
    const testsupport::TempFolder folder("completion");
    for (const char* name : {"arm.bin", "FPGA.HEX", "notes.txt"}) {
        std::ofstream(folder.File(name)) << "x";
    }
    std::filesystem::create_directory(folder.Path() / "images");
    std::vector<std::string> offered = Complete("update --arm ''", folder.Path().string());
    // Sorted because the order of the offers is not part of the check. The sort goes by byte
    // value, which puts "FPGA.HEX" before "arm.bin".
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"FPGA.HEX", "arm.bin", "images"}));
    // With both image files gone, notes.txt is the one file left, so the fallback has to offer it
    // beside the folder.
    std::filesystem::remove(folder.File("arm.bin"));
    std::filesystem::remove(folder.File("FPGA.HEX"));
    offered = Complete("update --fpga ''", folder.Path().string());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"images", "notes.txt"}));
}

TEST(ProgramsTest, CompletionTakesFunctionNamesFromTheCatalogByTheTypeTheCommandCalls) {
    int exit_code = -1;
    const std::string listing = RunToEnd(ZEL_FWUPDATE_PATH, {"functions"}, exit_code);
    std::map<std::string, std::string> types;  // name -> "(set, get)"
    // A line such as "0x1F PORT (set, get)" gives the name PORT and the offers "(set, get)"; lines
    // of another shape are skipped.
    const std::regex entry(R"(^0x[0-9A-F]+ (\S+) (\(.*\))$)");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            types[match[1]] = match[2];
        }
    }
    // Stops here when the listing could not be parsed, since two empty lists would otherwise agree
    // below.
    ASSERT_GT(types.size(), 10U);
    const std::vector<std::string> all = Complete("functions --xml ''");
    EXPECT_EQ(all.size(), types.size());
    for (const std::string type : {"get", "set"}) {
        SCOPED_TRACE(type);
        const std::vector<std::string> offered = Complete(type + " ''");
        size_t expected = 0;
        for (const auto& [name, offers] : types) {
            // A function that offers both types counts in both rounds.
            expected += offers.find(type) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(offered.size(), expected);
        for (const std::string& name : offered) {
            // Together with the equal count this shows that the right names are offered. A name
            // missing from the catalog gets an empty entry from operator[], which contains neither
            // type and so fails.
            EXPECT_NE(types[name].find(type), std::string::npos) << name;
        }
    }
    EXPECT_EQ(Complete("get POR"), std::vector<std::string>{"PORT"});
}

}  // namespace
