/*
 * Checks how the words of a command line become a CliCommand, a help text or an error message.
 * Each test passes its words through Parse, looks at the outcome first and only then at the
 * command's fields or the message. No device is contacted; what the tests put on disk are hosts
 * files in temporary folders. Accepted lines come with their defaults and limits, and one table
 * near the end holds the refused lines, each with a part of the message it must give.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/arguments/ArgumentText.h"
#include "cli/arguments/CommandLine.h"
#include "tests/support/TempFolder.h"

namespace {

// Takes the words as a shell would pass them, without the program's name. Each goes through
// ArgumentText, so the tests use the same conversion whose byte-for-byte round trip is checked
// further down.
CommandLine Parse(const std::vector<std::string>& words) {
    // The program's name fills the first place, as in argv, so that the command is the second
    // entry.
    QStringList arguments{"zel-fwupdate"};
    for (const std::string& word : words) {
        arguments << ArgumentText(word);
    }
    return ParseCommandLine(arguments);
}

TEST(CommandLineTest, ReadsAnUpdateOfSeveralHosts) {
    // --port stands after both hosts here and still applies to the first, so its place among the
    // words does not matter.
    const CommandLine line =
        Parse({"update", "--host", "10.0.0.1", "--host", "dev2:7000", "--port", "6000", "--arm", "a.bin",
               "--fpga", "f.bin", "--reboot", "--parallel", "2", "--json", "--log", "x.log"});
    // An ASSERT, because the fields below mean nothing after a refusal; the message then tells why
    // the line was refused.
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    const CliCommand& c = line.command;
    EXPECT_EQ(c.verb, CliVerb::kUpdate);
    ASSERT_EQ(c.devices.size(), 2u);
    EXPECT_EQ(c.devices[0].Label(), "10.0.0.1:6000");
    EXPECT_EQ(c.devices[1].Label(), "dev2:7000");
    // The images have fixed places whatever the order of the options: --arm is at 1 and --fpga at
    // 3. A place whose option was not given holds an empty string.
    EXPECT_EQ(c.images[0], "");
    EXPECT_EQ(c.images[1], "a.bin");
    EXPECT_EQ(c.images[3], "f.bin");
    EXPECT_EQ(c.reboot, RebootChoice::kAlways);
    EXPECT_EQ(c.parallel, 2);
    EXPECT_TRUE(c.json);
    EXPECT_EQ(c.logPath, "x.log");
}

TEST(CommandLineTest, DefaultsOfAnUpdate) {
    // One image of any kind is enough for an update, so --dsp alone passes where no image at all
    // is refused.
    const CommandLine line = Parse({"update", "--host", "h", "--dsp", "d.bin"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    EXPECT_EQ(line.command.devices[0].Label(), "h:6666");
    // With neither --reboot nor --no-reboot the choice stays open, which is a third state and not
    // the same as a no.
    EXPECT_EQ(line.command.reboot, RebootChoice::kAsk);
    EXPECT_EQ(line.command.parallel, 4);
    EXPECT_TRUE(line.command.logPath.empty());
    EXPECT_TRUE(line.command.statePath.empty());
    EXPECT_TRUE(line.command.waves.empty());
    // No value at all, so that a missing --max-failed can be told from one that was given.
    EXPECT_FALSE(line.command.maxFailed.has_value());
    EXPECT_EQ(line.command.retries, 0);
    // The pause has a default even though no retries are set. Only a --retry-pause that was typed
    // without --retries is refused, so this default must not count as given.
    EXPECT_EQ(line.command.retryPauseS, 5);
    EXPECT_TRUE(line.command.reportPath.empty());
    EXPECT_FALSE(line.command.verify);
    EXPECT_EQ(line.command.verifyTimeoutS, 120);
}

TEST(CommandLineTest, ReadsAFleetRunUpToItsLimits) {
    // 1024 is the highest --parallel accepted; 1025 stands among the refused lines below, and the
    // two pin the limit from both sides.
    const CommandLine line = Parse({"update", "--host", "h", "--arm", "a.bin", "--parallel", "1024",
                                    "--canary", "2", "--state", "fleet.state", "--report", "morning.md"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    EXPECT_EQ(line.command.parallel, 1024);
    // --canary leaves no field of its own to check: it is turned into the wave list, which is why
    // giving it together with --waves is refused.
    ASSERT_EQ(line.command.waves.size(), 2u) << "--canary 2 is --waves 2,100%";
    EXPECT_EQ(line.command.waves[0].Text(), "2");
    EXPECT_EQ(line.command.waves[1].Text(), "100%");
    EXPECT_EQ(line.command.statePath, "fleet.state");
    EXPECT_EQ(line.command.reportPath, "morning.md");
}

TEST(CommandLineTest, ReadsARolloutInWavesWithALimitAndRetries) {
    const CommandLine line =
        Parse({"update", "--host", "h", "--arm", "a.bin", "--waves", "1,10%,50%,100%", "--max-failed", "5%",
               "--retries", "3", "--retry-pause", "300", "--report", "run.html"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    ASSERT_EQ(line.command.waves.size(), 4u);
    // Text() gives the wave back in the form it was typed, with its percent sign, so a count of 10
    // and 10% stay distinct.
    EXPECT_EQ(line.command.waves[1].Text(), "10%");
    ASSERT_TRUE(line.command.maxFailed.has_value());
    EXPECT_EQ(line.command.maxFailed->Text(), "5%");
    EXPECT_EQ(line.command.retries, 3);
    EXPECT_EQ(line.command.retryPauseS, 300);
}

TEST(CommandLineTest, ReadsGetSetAndFunctions) {
    CommandLine line = Parse({"get", "port", "id=HTTP", "--host", "h:1", "--json"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    // The function's name is kept as typed; lower case is not raised here.
    EXPECT_EQ(line.command.function, "port");
    // The words after the function are kept whole as NAME=VALUE and are not split at this stage.
    EXPECT_EQ(line.command.assignments, std::vector<std::string>{"id=HTTP"});

    line = Parse({"set", "TIMEZONE", "prefix=+", "hours=2", "--host", "h"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    // The '+' in "prefix=+" is an ordinary value character, and both pairs arrive as entries of
    // their own.
    EXPECT_EQ(line.command.assignments.size(), 2u);

    // functions is accepted without any device, unlike get and set, which must name one.
    line = Parse({"functions", "--xml", "ZEL_DATA"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    EXPECT_EQ(line.command.xmlFunction, "ZEL_DATA");

    // Help is an outcome of its own and no error; its text travels in the same message field that
    // carries the reason of a refusal.
    EXPECT_EQ(Parse({"--help"}).outcome, CommandLine::Outcome::kHelp);
    EXPECT_NE(Parse({"--help"}).message.find("Examples:"), std::string::npos);
}

TEST(CommandLineTest, RefusesAHostsFileLineByItsNumber) {
    const testsupport::TempFolder folder("cli_hosts");
    const std::filesystem::path path = folder.File("bad_hosts.txt");
    std::ofstream(path) << "# fleet\n10.0.0.1\n\n10.0.0.2 7000\n";
    const CommandLine line = Parse({"update", "--hosts-file", path.string(), "--bios", "b.bin"});
    EXPECT_EQ(line.outcome, CommandLine::Outcome::kError);
    EXPECT_EQ(line.message,
              "--hosts-file: " + path.string() +
                  ":4: \"10.0.0.2 7000\" is not HOST[:PORT]: a host has only letters, digits, '-', "
                  "'_' and '.'; see zel-fwupdate update --help");
    std::ofstream(path) << "10.0.0.1\n10.0.0.2\n10.0.0.1:6666\n";
    EXPECT_EQ(Parse({"update", "--hosts-file", path.string(), "--bios", "b.bin"}).message,
              "the device 10.0.0.1:6666 (" + path.string() + ":1) is listed again as 10.0.0.1:6666 (" +
                  path.string() +
                  ":3); two jobs on one device would spoil each other; see zel-fwupdate update --help");
}

TEST(CommandLineTest, AHostsFileThatBeginsWithAByteOrderMarkIsRead) {
    const testsupport::TempFolder folder("cli_hosts");
    const std::filesystem::path path = folder.File("hosts.txt");
    // The mark is tried before a host and before a comment. In the second case the '#' is
    // recognised only if the mark is taken off before the line is looked at; otherwise the line
    // would be read as a bad host.
    for (const std::string first : {"10.0.0.1\n", "# fleet\n10.0.0.1\n"}) {
        std::ofstream(path) << "\xEF\xBB\xBF" << first << "10.0.0.2:7000\n";
        const CommandLine line = Parse({"update", "--hosts-file", path.string(), "--bios", "b.bin"});
        ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
        // Two devices in both rounds: the comment adds none, and the mark costs none.
        ASSERT_EQ(line.command.devices.size(), 2u);
        EXPECT_EQ(line.command.devices[0].Label(), "10.0.0.1:6666");
    }
    // Only at the start of the file: elsewhere the mark is no part of a host name.
    std::ofstream(path) << "10.0.0.1\n\xEF\xBB\xBF"
                        << "10.0.0.2\n";
    EXPECT_EQ(Parse({"update", "--hosts-file", path.string(), "--bios", "b.bin"}).outcome,
              CommandLine::Outcome::kError);
}

TEST(CommandLineTest, AHostsFileThatCannotBeReadOrHasAnOverlongLineIsRefusedWithTheReason) {
    const testsupport::TempFolder folder("cli_hosts");
    const std::filesystem::path huge = folder.File("huge.txt");
    {
        // 16 MiB on one line: refused after its first KiB, its echo cut to 80 characters.
        std::ofstream out(huge);
        out << "10.0.0.1\n" << std::string(16 * 1024 * 1024, 'a') << "\n10.0.0.2\n";
    }
    const std::filesystem::path long_line = folder.File("long.txt");
    // At 202 bytes this line is below the limit of 1024, so it is refused for the space in it and
    // not for its length. Its echo is cut to 80 characters all the same.
    std::ofstream(long_line) << std::string(200, 'b') << " x\n";
    struct Refused {
        std::string path;
        std::string message;
    };
    // The first two cases end in the system's own wording for a missing file and for a directory,
    // so the test depends on those texts. The other two name the line, and the three dots after
    // the closing quote show that the echo was cut.
    const Refused cases[] = {
        {(folder.Path() / "missing.txt").string(), "--hosts-file: cannot read \"" +
                                                       (folder.Path() / "missing.txt").string() +
                                                       "\": No such file or directory"},
        {folder.Path().string(),
         "--hosts-file: cannot read \"" + folder.Path().string() + "\": Is a directory"},
        {huge.string(), "--hosts-file: " + huge.string() +
                            ":2: a line longer than 1024 bytes is no HOST[:PORT]: \"" + std::string(80, 'a') +
                            "\"..."},
        {long_line.string(),
         "--hosts-file: " + long_line.string() + ":1: \"" + std::string(80, 'b') +
             "\"... is not HOST[:PORT]: a host has only letters, digits, '-', '_' and '.'"},
    };
    for (const Refused& refused : cases) {
        const CommandLine line = Parse({"update", "--hosts-file", refused.path, "--bios", "b.bin"});
        EXPECT_EQ(line.outcome, CommandLine::Outcome::kError) << refused.path;
        // The whole message is compared, not a part of it. The pointer to the help is the same in
        // the four cases and is therefore added here.
        EXPECT_EQ(line.message, refused.message + "; see zel-fwupdate update --help");
    }
}

TEST(CommandLineTest, ArgumentsKeepTheirBytesThoughTheyAreNoUtf8) {
    // The byte E4 is a letter in Latin-1, but alone it is no valid UTF-8. File names on Linux are
    // plain bytes, so a lossy conversion would make the tool look for another file.
    const std::string latin1 = "arm\xE4.bin";
    const CommandLine line =
        Parse({"update", "--host", "h", "--arm", latin1, "--log", "log\xE4.log", "--state", "\xFF\xFE"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    EXPECT_EQ(line.command.images[1], latin1);
    EXPECT_EQ(line.command.logPath, "log\xE4.log");
    // FF and FE occur nowhere in valid UTF-8, so this path has not one byte that a plain decoding
    // could keep.
    EXPECT_EQ(line.command.statePath, "\xFF\xFE");
    // In order: ASCII; valid UTF-8 with a four-byte character, which takes two units in a QString;
    // two lead bytes without their followers; an encoded surrogate, which UTF-8 forbids; and a
    // valid character followed by a stray continuation byte.
    const std::string texts[] = {"plain", "Parit\xC3\xA4t \xF0\x9F\x93\xA1", "a\xE4\xC3", "\xED\xA0\x80",
                                 std::string("\xC3\xA4\x80", 3)};
    for (const std::string& text : texts) {
        // RawText must undo ArgumentText exactly, for valid and invalid input alike. Both have to
        // change together.
        EXPECT_EQ(RawText(ArgumentText(text)), text);
    }
}

TEST(CommandLineTest, ReadsAHostsFile) {
    const testsupport::TempFolder folder("cli_hosts");
    const std::filesystem::path path = folder.File("hosts.txt");
    // Covers the forms a hand-written list can have: a comment, a blank line, spaces around a
    // host, a Windows line end, a leading tab and no line break at the end.
    std::ofstream(path) << "# fleet\n10.0.0.1\n\n  10.0.0.2:7000  \r\n\t10.0.0.3";
    const CommandLine line = Parse({"update", "--hosts-file", path.string(), "--bios", "b.bin"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    ASSERT_EQ(line.command.devices.size(), 3u);
    EXPECT_EQ(line.command.devices[2].Label(), "10.0.0.3:6666") << "a last line without its line break";
    EXPECT_EQ(line.command.devices[2].origin, path.string() + ":5");
    EXPECT_EQ(line.command.devices[0].Label(), "10.0.0.1:6666");
    EXPECT_EQ(line.command.devices[1].Label(), "10.0.0.2:7000");
}

TEST(CommandLineTest, InfoWithAHostsFileIsAnInventoryOfEveryDevice) {
    const testsupport::TempFolder folder("cli_inventory");
    const std::filesystem::path path = folder.File("hosts.txt");
    std::ofstream(path) << "10.0.0.1\n10.0.0.2:7000\n";
    // --csv and --parallel are accepted for info only because a hosts file is given; with --host
    // they are refused.
    const CommandLine line = Parse({"info", "--hosts-file", path.string(), "--parallel", "8", "--csv"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    // The verb is still info; this flag alone marks a run over a list, while info without a hosts
    // file takes exactly one device.
    EXPECT_TRUE(line.command.inventory);
    EXPECT_TRUE(line.command.csv);
    EXPECT_EQ(line.command.parallel, 8);
    EXPECT_EQ(line.command.devices.size(), 2u);

    // --verify-timeout needs --verify beside it and a value of at least 1; 0 is refused below.
    const CommandLine verify =
        Parse({"update", "--host", "h", "--arm", "a", "--verify", "--verify-timeout", "5"});
    ASSERT_EQ(verify.outcome, CommandLine::Outcome::kRun) << verify.message;
    EXPECT_TRUE(verify.command.verify);
    EXPECT_EQ(verify.command.verifyTimeoutS, 5);
}

TEST(CommandLineTest, ReadsTheTraceOptions) {
    const CommandLine line =
        Parse({"info", "--host", "h", "--trace", "t.jsonl", "--trace-mask", "--debug-trace"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.message;
    EXPECT_EQ(line.command.tracePath, "t.jsonl");
    EXPECT_TRUE(line.command.traceMask);
    EXPECT_TRUE(line.command.debugTrace);
}

TEST(CommandLineTest, InfoGetAndSetReachADeviceOnASerialLine) {
    const std::vector<std::vector<std::string>> lines = {
        {"info", "--serial", "/dev/ttyS0", "--line", "115200,8N1", "--flow", "rts", "--json"},
        {"get", "UPTIME", "--serial", "/dev/ttyS0", "--line", "115200,8N1", "--flow", "rts"},
        {"set", "PORT", "id=1", "value=80", "--serial", "/dev/ttyS0", "--line", "115200,8N1", "--flow",
         "rts"},
    };
    // One set of checks serves the three verbs, so the serial options must be read alike whether
    // they follow a function, an assignment or nothing.
    for (const std::vector<std::string>& words : lines) {
        const CommandLine line = Parse(words);
        ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << words.front() << ": " << line.message;
        EXPECT_EQ(line.command.serialDevice, "/dev/ttyS0");
        EXPECT_EQ(line.command.lineSettings, "115200,8N1");
        EXPECT_EQ(line.command.flow, "rts");
        // A serial line does not appear among the devices. Code that uses a parsed command must
        // look at serialDevice before it takes the first device.
        EXPECT_TRUE(line.command.devices.empty());
    }
}

TEST(CommandLineTest, ReadsAPlanAndAManifestUpdate) {
    // plan takes --csv and --parallel with a plain --host, where info wants a hosts file for them.
    const CommandLine plan = Parse(
        {"plan", "--manifest", "m.json", "--host", "h", "--parallel", "16", "--csv", "--allow-downgrade"});
    ASSERT_EQ(plan.outcome, CommandLine::Outcome::kRun) << plan.message;
    EXPECT_EQ(plan.command.verb, CliVerb::kPlan);
    EXPECT_EQ(plan.command.manifestPath, "m.json");
    EXPECT_EQ(plan.command.parallel, 16);
    EXPECT_TRUE(plan.command.csv);
    EXPECT_TRUE(plan.command.allowDowngrade);
    // --allow-downgrade does not imply --force; the two are separate flags.
    EXPECT_FALSE(plan.command.force);
    // No image option is given: the manifest stands in for it, and naming both is refused. --force
    // and --dry-run are accepted only because of the manifest.
    const CommandLine update =
        Parse({"update", "--manifest", "m.json", "--host", "h", "--force", "--dry-run"});
    ASSERT_EQ(update.outcome, CommandLine::Outcome::kRun) << update.message;
    EXPECT_TRUE(update.command.force);
    EXPECT_TRUE(update.command.dryRun);
}

// The top help is a short overview; each command's help fits 80 columns and says each option
// in that command's words.
TEST(CommandLineTest, EachHelpFitsEightyColumnsAndSpeaksOfItsOwnCommand) {
    const std::string top = Parse({"--help"}).message;
    // At most 44 line breaks, which keeps the overview short; a new option belongs in the help of
    // its command.
    EXPECT_LT(std::count(top.begin(), top.end(), '\n'), 45) << top;
    for (const std::string command : {"", "update", "plan", "info", "get", "set", "functions"}) {
        // The empty name stands for the top help. The others are asked for as "help COMMAND", and
        // the checks after the loop use "COMMAND --help", so both spellings are covered.
        const CommandLine line = command.empty() ? Parse({"--help"}) : Parse({"help", command});
        ASSERT_EQ(line.outcome, CommandLine::Outcome::kHelp) << command;
        const std::string& text = line.message;
        // Walks from line break to line break. Text after the last break is not measured, so a
        // help text should end with one.
        for (size_t at = 0, end = text.find('\n'); end != std::string::npos;
             at = end + 1, end = text.find('\n', at)) {
            // The break itself is not counted, so a line may have 79 bytes. Bytes are measured,
            // not characters, so a letter outside ASCII counts more than once.
            EXPECT_LT(end - at, 80u) << command << ": " << text.substr(at, end - at);
        }
        EXPECT_EQ(text.find("docs/"), std::string::npos) << command << ": the installed documents are meant";
    }
    const std::string plan = Parse({"plan", "--help"}).message;
    // The run of spaces is part of the comparison, so moving the column of the descriptions breaks
    // this check.
    EXPECT_NE(plan.find("--hosts-file FILE     Read every device listed in FILE"), std::string::npos) << plan;
    EXPECT_NE(plan.find("--csv                 Print the decisions as CSV."), std::string::npos) << plan;
    // The word belongs to info's description of --csv. Finding it here would mean that plan shows
    // the text of another command.
    EXPECT_EQ(plan.find("inventory"), std::string::npos) << plan;
    const std::string info = Parse({"info", "--help"}).message;
    EXPECT_NE(info.find("--csv                 With --hosts-file: print the inventory as CSV."),
              std::string::npos)
        << info;
    // get talks to one device, so an option for several at once must not be offered.
    EXPECT_EQ(Parse({"get", "--help"}).message.find("--parallel"), std::string::npos);
}

TEST(CommandLineTest, OnlyAPortNeitherGivenNorSetByPortIsTheDefault) {
    EXPECT_TRUE(Parse({"info", "--host", "h"}).command.devices.at(0).defaultPort);
    // The flag tells whether a port was given, not which one: 6666 written out is the default's
    // value and still counts as given.
    EXPECT_FALSE(Parse({"info", "--host", "h:6666"}).command.devices.at(0).defaultPort);
    // at(0) throws if the line was refused and has no device, so the test fails instead of reading
    // past the end.
    EXPECT_FALSE(Parse({"info", "--host", "h", "--port", "7000"}).command.devices.at(0).defaultPort);
}

// One refused command line and the words by which its message must name the cause.
struct BadLine {
    std::vector<std::string> words;
    std::string names;  // part of the message
};

TEST(CommandLineTest, RefusesBadUsageNamingTheProblem) {
    // Some cases hold less obvious rules. "h" and "H:6666" are one device, since case is ignored
    // and the default port filled in. --log is refused when given twice even with the same value.
    // Waves are cumulative, so 5% cannot follow 10%. An empty file name counts as none. To add a
    // case, give the words without the program's name and a part of the message that no other
    // refusal would match.
    const std::vector<BadLine> cases = {
        {{}, "name a command"},
        {{"flash"}, "unknown command \"flash\""},
        {{"update", "--arm", "a.bin"}, "--host, --hosts-file or --serial"},
        {{"update", "--host", "h"}, "at least one image"},
        {{"update", "--host", "h", "--arm", "a", "--reboot", "--no-reboot"}, "exclude each other"},
        {{"update", "--host", "h", "--arm", "a", "--parallel", "0"}, "--parallel: \"0\""},
        {{"update", "--host", "h", "--arm", "a", "--parallel", "x"}, "--parallel"},
        {{"update", "--host", ":80", "--arm", "a"}, "no host"},
        {{"update", "--serial", "/dev/ttyS0", "--host", "h", "--arm", "a"}, "cannot be combined"},
        {{"update", "--host", "h", "--arm", "a", "--baud", "9600"}, "--baud: only with --serial"},
        {{"update", "--host", "h", "--arm", "a", "--line", "9600,8N1"}, "--line: only with --serial"},
        {{"update", "--host", "h", "--arm", "a", "--flow", "rts"}, "--flow: only with --serial"},
        {{"update", "--serial", "/dev/ttyS0", "--arm", "a", "--line", "9600,8N1", "--baud", "9600"},
         "--line: the rate is part of it"},
        {{"update", "--serial", "/dev/ttyS0", "--arm", "a", "--line", "9600,8X1"},
         "--line: \"9600,8X1\": data bits"},
        {{"update", "--serial", "/dev/ttyS0", "--arm", "a", "--flow", "dsr"},
         "--flow: \"dsr\" is none, xon or rts"},
        {{"update", "--hosts-file", "/nonexistent/hosts", "--arm", "a"}, "cannot read"},
        {{"info", "--host", "h", "--arm", "a"}, "--arm is no option of info"},
        {{"info"}, "name one device"},
        {{"info", "--host", "a", "--host", "b"}, "name one device"},
        {{"info", "extra", "--host", "h"}, "unexpected argument \"extra\""},
        {{"info", "--host", "h", "--csv"}, "--csv and --parallel only with --hosts-file"},
        {{"info", "--hosts-file", "/nonexistent/hosts"}, "cannot read"},
        {{"info", "--serial", "/dev/ttyS0", "--host", "h"}, "info: --serial cannot be combined"},
        {{"get", "UPTIME", "--host", "h", "--flow", "rts"}, "--flow: only with --serial"},
        {{"set", "PORT", "id=1", "--serial", "/dev/ttyS0", "--line", "9600,8X1"}, "--line: \"9600,8X1\""},
        {{"plan", "--manifest", "m.json", "--serial", "/dev/ttyS0"}, "--serial is no option of plan"},
        {{"update", "--host", "h", "--arm", "a", "--verify-timeout", "5"},
         "--verify-timeout: only with --verify"},
        {{"update", "--host", "h", "--arm", "a", "--verify", "--verify-timeout", "0"},
         "--verify-timeout: \"0\""},
        {{"get", "UPTIME", "--host", "h", "--verify"}, "--verify is no option of get"},
        {{"get", "--host", "h"}, "name the FUNCTION"},
        {{"set", "PORT", "--host", "h"}, "NAME=VALUE"},
        {{"functions", "--json"}, "--json is no option of functions"},
        {{"update", "--bogus"}, "bogus"},
        {{"update", "--host"}, "Missing value after '--host'"},
        {{"update", "--host", "127.0.0.1:", "--arm", "a"}, "--host: "},
        {{"update", "--host", "127.0.0.1:70000", "--arm", "a"}, "--host: "},
        {{"help", "bogus"}, "help: unknown command \"bogus\""},
        {{"set", "PORT", "id=1"}, "name one device"},
        {{"update", "--host", "h", "--arm", "a", "--arm", "b"}, "--arm given 2 times (\"a\", \"b\")"},
        {{"update", "--host", "h", "--arm", "a", "--log", "x", "--log", "x"}, "--log given 2 times"},
        {{"functions", "--xml", "A", "--xml", "B"}, "--xml given 2 times"},
        {{"update", "--host", "fe80::1", "--arm", "a"}, "--host: \"fe80::1\" is an IPv6 address"},
        {{"update", "--host", "h", "--host", "H:6666", "--arm", "a"},
         "the device h:6666 (--host) is listed again"},
        {{"info", "--host", "h:x"}, "--host: invalid port: \"x\""},
        {{"update", "--host", "h", "--arm", "a", "--dsp", ""}, "--dsp: no file named"},
        {{"update", "--host", "h", "--arm", "a", "--log", ""}, "--log: no file named"},
        {{"update", "--host", "h", "--arm", "a", "--parallel", "1025"}, "a number from 1 to 1024"},
        {{"update", "--host", "h", "--arm", "a", "--canary", "0"}, "--canary: \"0\" is not a number from 1"},
        {{"update", "--host", "h", "--arm", "a", "--canary", "1", "--waves", "1,100%"}, "give one of them"},
        {{"update", "--host", "h", "--arm", "a", "--waves", "10%,5%"},
         "--waves: \"10%,5%\": the waves are cumulative"},
        {{"update", "--host", "h", "--arm", "a", "--waves", "0"},
         "--waves: \"0\": each wave is a count from 1"},
        {{"update", "--host", "h", "--arm", "a", "--max-failed", "x"}, "--max-failed: \"x\" is no count"},
        {{"update", "--host", "h", "--arm", "a", "--max-failed", "101%"}, "--max-failed: \"101%\""},
        {{"update", "--host", "h", "--arm", "a", "--retries", "101"},
         "--retries: \"101\" is not a number from 0"},
        {{"update", "--host", "h", "--arm", "a", "--retries", "1", "--retry-pause", "301"},
         "--retry-pause: \"301\" is not a number from 0 to 300"},
        {{"update", "--host", "h", "--arm", "a", "--retry-pause", "5"}, "--retry-pause: only with --retries"},
        {{"update", "--host", "h", "--arm", "a", "--state", ""}, "--state: no file named"},
        {{"update", "--host", "h", "--arm", "a", "--report", ""}, "--report: no file named"},
        {{"info", "--host", "h", "--state", "s"}, "--state is no option of info"},
        {{"plan", "--host", "h"}, "plan: name the manifest with --manifest FILE"},
        {{"plan", "--manifest", "m.json"}, "plan: name the devices with --host or --hosts-file"},
        {{"plan", "--manifest", "m.json", "--host", "h", "--json", "--csv"}, "exclude each other"},
        {{"plan", "--manifest", "m.json", "--host", "h", "--reboot"}, "--reboot is no option of plan"},
        {{"update", "--manifest", "m.json", "--host", "h", "--arm", "a"},
         "--arm cannot be combined with --manifest"},
        {{"update", "--manifest", "m.json", "--serial", "/dev/ttyS0"},
         "--serial cannot be combined with --manifest"},
        {{"update", "--manifest", "", "--host", "h"}, "--manifest: no file named"},
        {{"update", "--host", "h", "--arm", "a", "--force"}, "--force: only with --manifest"},
        {{"update", "--host", "h", "--arm", "a", "--allow-downgrade"},
         "--allow-downgrade: only with --manifest"},
        {{"update", "--host", "h", "--arm", "a", "--dry-run"}, "--dry-run: only with --manifest"},
        {{"update", "--manifest", "m.json", "--host", "h", "--csv"},
         "--csv: only with plan or update --dry-run"},
        // --trace once took no value: its old spelling must not take the next option for a file.
        {{"info", "--trace", "--host", "h"}, "--trace: \"--host\" is no file name"},
        {{"info", "--host", "h", "--trace", ""}, "--trace: no file named"},
        {{"info", "--host", "h", "--trace-mask"}, "--trace-mask: give the trace's file with --trace FILE"},
    };
    // Only these words have a help of their own to point to. "help" and unknown words such as
    // "flash" are not in the list and lead to the general help.
    const std::vector<std::string> commands = {"update", "plan", "info", "get", "set", "functions"};
    for (const BadLine& bad : cases) {
        const CommandLine line = Parse(bad.words);
        // EXPECT lets the loop go on, so one run shows all the cases that fail; the expected words
        // tell which case it was.
        EXPECT_EQ(line.outcome, CommandLine::Outcome::kError) << bad.names;
        EXPECT_NE(line.message.find(bad.names), std::string::npos) << line.message;
        // The sentence is whole: it ends naming the help of the command refused.
        const bool command_named = !bad.words.empty() && std::find(commands.begin(), commands.end(),
                                                                   bad.words.front()) != commands.end();
        // For "info" this gives "; see zel-fwupdate info --help", for "flash" it gives "; see
        // zel-fwupdate --help".
        const std::string see =
            "; see zel-fwupdate " + (command_named ? bad.words.front() + " " : std::string()) + "--help";
        // The size is compared first, as the subtraction would wrap around for a message shorter
        // than the ending. A message of equal size fails too: it would hold the pointer to the
        // help and no reason.
        EXPECT_TRUE(line.message.size() > see.size() &&
                    line.message.compare(line.message.size() - see.size(), see.size(), see) == 0)
            << line.message;
    }
}

}  // namespace
