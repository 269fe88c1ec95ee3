#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProgramVersion.h"
#include "tests/support/ChildProcess.h"

namespace {

using testsupport::ChildProcess;

struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {
    {"zel-fwupdate", ZEL_FWUPDATE_PATH},
    {"qdm05-sim", QDM05_SIM_PATH},
    {"ZelFirmwareUpdate2", ZEL_DESKTOP_TOOL_PATH},
};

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
    const std::regex option(R"(--[a-z][a-z-]*[a-z])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator();
         ++it) {
        options.insert(it->str());
    }
    return options;
}

std::string RunToEnd(const std::string& program, const std::vector<std::string>& arguments, int& exit_code) {
    ChildProcess child(program, arguments);
    exit_code = child.Wait();
    return child.Output() + child.Errors();
}

TEST(ProgramsTest, EachProgramNamesItsVersionAndBuildTypeWithoutNeedingADisplay) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        ChildProcess child(program.path, {"--version"});
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(child.Output(), platform::VersionText(program.name) + "\n");
        EXPECT_EQ(child.Errors(), "");
    }
}

TEST(ProgramsTest, EachManualPageDocumentsEveryOptionTheHelpLists) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        int exit_code = -1;
        const std::set<std::string> in_help = LongOptions(RunToEnd(program.path, {"--help"}, exit_code));
        EXPECT_EQ(exit_code, 0);
        EXPECT_TRUE(in_help.count("--version") == 1);
        const std::string page = ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/man/" + program.name + ".1");
        const std::set<std::string> in_page = LongOptions(page);
        for (const std::string& option : in_help) {
            EXPECT_EQ(in_page.count(option), 1U) << option << " is missing from the manual page";
        }
    }
}

// What the completion offers after "zel-fwupdate WORDS...", the last word being completed.
std::vector<std::string> Complete(const std::string& words) {
    const std::string script = "source '" + std::string(ZEL_SOURCE_DIR) +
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
        if (!line.empty()) {
            offered.push_back(line);
        }
    }
    return offered;
}

TEST(ProgramsTest, CompletionOffersEachCommandOnlyOptionsItTakesAndTogetherEveryOption) {
    EXPECT_EQ(Complete("''"),
              (std::vector<std::string>{"update", "plan", "info", "get", "set", "functions"}));
    int exit_code = -1;
    const std::set<std::string> in_help = LongOptions(RunToEnd(ZEL_FWUPDATE_PATH, {"--help"}, exit_code));
    std::set<std::string> offered_anywhere;
    for (const std::string command : {"update", "plan", "info", "get", "set", "functions"}) {
        for (const std::string& option : Complete(command + " --")) {
            SCOPED_TRACE(command + " " + option);
            offered_anywhere.insert(option);
            const std::string answer = RunToEnd(ZEL_FWUPDATE_PATH, {command, option}, exit_code);
            EXPECT_EQ(answer.find("is no option of"), std::string::npos) << answer;
            EXPECT_EQ(answer.find("Unknown option"), std::string::npos) << answer;
        }
    }
    EXPECT_EQ(offered_anywhere, in_help);
}

TEST(ProgramsTest, CompletionTakesFunctionNamesFromTheCatalogByTheTypeTheCommandCalls) {
    int exit_code = -1;
    const std::string listing = RunToEnd(ZEL_FWUPDATE_PATH, {"functions"}, exit_code);
    std::map<std::string, std::string> types;  // name -> "(set, get)"
    const std::regex entry(R"(^0x[0-9A-F]+ (\S+) (\(.*\))$)");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            types[match[1]] = match[2];
        }
    }
    ASSERT_GT(types.size(), 10U);
    const std::vector<std::string> all = Complete("functions --xml ''");
    EXPECT_EQ(all.size(), types.size());
    for (const std::string type : {"get", "set"}) {
        SCOPED_TRACE(type);
        const std::vector<std::string> offered = Complete(type + " ''");
        size_t expected = 0;
        for (const auto& [name, offers] : types) {
            expected += offers.find(type) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(offered.size(), expected);
        for (const std::string& name : offered) {
            EXPECT_NE(types[name].find(type), std::string::npos) << name;
        }
    }
    EXPECT_EQ(Complete("get POR"), std::vector<std::string>{"PORT"});
}

}  // namespace
