/*
 * Turns the program's arguments into a CommandLine: a command to run, a text to print, or a
 * message that refuses them. A table of commands drives the lookup of the command, the check of
 * the options it takes and the help texts, while one Options object declares the options for all
 * commands. ParseArguments lets Qt split the arguments, answers help and version, then passes
 * parser, Reader and CliCommand through a chain of Read functions. The Reader keeps the first
 * refusal, so the order of the checks decides what the user sees; the outcome becomes kRun only
 * when there is none.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>

#include <algorithm>
#include <optional>

#include "cli/ArgumentText.h"
#include "cli/HostAddress.h"
#include "cli/HostsFile.h"
#include "cli/RetryPolicy.h"
#include "cli/SerialLine.h"
#include "cli/TextTable.h"
#include "frontend/NumberText.h"
#include "platform/ProgramVersion.h"
#include "uecp/core/UecpPort.h"

namespace {

// These upper limits go to Reader::Number, which refuses a larger value and quotes the limit in
// its message.
constexpr int32_t kMaxParallel = 1024;
constexpr int32_t kMaxBaud = 4000000;
constexpr int32_t kMaxFlashTimeoutS = 86400;  // a day
constexpr int32_t kMaxVerifyTimeoutS = 86400;
constexpr int32_t kMsPerSecond = 1000;
constexpr int32_t kMaxRetries = 100;
constexpr int32_t kMaxSignaturesRequired = 64;
// Used with the percent flag set as the last wave that --canary adds, so that the rollout goes on
// to the whole fleet.
constexpr int32_t kWholeFleetPercent = 100;
constexpr const char* kProgramName = "zel-fwupdate";

// The top help: what each command does and where to read on; each command's options are in
// its own help.
std::string OverviewText(const std::string& command_lines) {
    // The command lines must end with a line feed, because the row for help follows directly.
    // ZEL_DOC_FOLDER has to expand to a string literal, since it is joined to its neighbours at
    // compile time.
    return "Usage: zel-fwupdate COMMAND [options]\n"
           "\n"
           "Loads firmware images into QDM05 devices over UECP, from a terminal, a script\n"
           "or for a whole fleet at once, and reads or writes any function of the device\n"
           "catalog.\n"
           "\n"
           "Commands:\n" +
           command_lines +
           "  help CMD   a command's own options, details and examples (as CMD --help)\n"
           "\n"
           "Devices are named with --host HOST[:PORT] (TCP port 6666 when none is given),\n"
           "--hosts-file FILE (one HOST[:PORT] a line) or --serial DEVICE (a serial line).\n"
           "\n"
           "Options of the program itself:\n"
           "  -h, --help              Show this help.\n"
           "  --version               Show the program's version and build type.\n"
           "\n"
           "Examples:\n"
           "  zel-fwupdate update --host 192.168.1.20 --arm arm.bin --reboot\n"
           "  zel-fwupdate update --hosts-file fleet.txt --parallel 8 --fpga fpga.bin\n"
           "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt\n"
           "  zel-fwupdate info --host 192.168.1.20\n"
           "\n"
           "Exit codes: 0 success, 1 a device failed, 2 bad usage or input, 3 done but a\n"
           "log, state or report line not written, 4 a rollout stopped itself\n"
           "(--max-failed), 129/130/143 stopped by SIGHUP, Ctrl-C or SIGTERM.\n"
           "\n"
           "A manifest may be signed with minisign: once a trusted key is configured, plan\n"
           "and update --manifest take only a signed, unexpired release no older than the\n"
           "last one accepted.\n"
           "\n"
           "Everything in detail: man zel-fwupdate. The JSON events and the manifest:\n"
           "  " ZEL_DOC_FOLDER
           "/json-events.md\n"
           "  " ZEL_DOC_FOLDER "/manifest.md\n";
}

// Declares each option once for every command. ParseArguments registers what All returns, the Read
// functions look values up through the same members, and OptionLines prints name, value name and
// description. An option with a value name takes a value; one without is a switch. To take effect,
// a new member must also be entered in All and in the option list of each command that accepts it,
// and some Read function must read it.
struct Options {
    QCommandLineOption host{"host", "The device, as HOST[:PORT] (port 6666 when none is given).",
                            "HOST[:PORT]"};
    QCommandLineOption hostsFile{"hosts-file", "Every device listed in FILE, one HOST[:PORT] a line.",
                                 "FILE"};
    QCommandLineOption serial{"serial", "Update (or read) the device on the serial line DEVICE.", "DEVICE"};
    QCommandLineOption baud{"baud", "Baud rate of --serial (default 9600).", "N"};
    QCommandLineOption line{"line",
                            "Settings of --serial as RATE,DATA PARITY STOP, e.g. 115200,8N1 (data bits 5-8, "
                            "parity N, E, O, M or S, stop bits 1 or 2; default 9600,8N1).",
                            "SETTINGS"};
    QCommandLineOption flow{
        "flow", "Flow control of --serial: none (default), xon (XON/XOFF) or rts (RTS/CTS).", "FLOW"};
    QCommandLineOption port{"port", "TCP port of hosts given without one (default 6666).", "PORT"};
    QCommandLineOption bios{"bios", "Boot loader image.", "FILE"};
    QCommandLineOption arm{"arm", "Main processor image.", "FILE"};
    QCommandLineOption dsp{"dsp", "Signal processor image.", "FILE"};
    QCommandLineOption fpga{"fpga", "Logic chip image.", "FILE"};
    QCommandLineOption reboot{
        "reboot", "Reboot each device whose images all succeeded; the reboot question is skipped."};
    QCommandLineOption noReboot{"no-reboot",
                                "Never reboot; the reboot question is skipped (without either option it is "
                                "asked on a terminal, answered no otherwise)."};
    QCommandLineOption parallel{"parallel", "Read up to N devices at once (default 4).", "N"};
    QCommandLineOption flashTimeout{"flash-timeout",
                                    "Fail a device that has not finished flashing SECONDS after its image "
                                    "was sent (default 900, 15 minutes; 0 waits without limit).",
                                    "SECONDS"};
    QCommandLineOption log{"log", "Append the result lines to FILE.", "FILE"};
    QCommandLineOption state{"state",
                             "Record each job's result in FILE; run again with it to skip the devices "
                             "already updated with the same images.",
                             "FILE"};
    QCommandLineOption canary{"canary",
                              "Update the first N devices as a first wave; the same as --waves N,100%.", "N"};
    QCommandLineOption waves{"waves",
                             "Roll out in waves, each starting when the one before has ended: counts or "
                             "percentages of the devices, cumulative, e.g. 1,10%,50%,100% (the rest follows "
                             "as a last wave).",
                             "LIST"};
    QCommandLineOption maxFailed{
        "max-failed",
        "Stop the rollout once more than N devices (or P% of them) failed: no device "
        "starts any more, the running ones finish (default 0 with --waves or "
        "--canary: the first failure stops it).",
        "N|P%"};
    QCommandLineOption retries{"retries",
                               "Try a device that refused or dropped the connection before its first image "
                               "went in up to N more times (default 0).",
                               "N"};
    QCommandLineOption retryPause{
        "retry-pause",
        "Wait SECONDS before the first retry, doubled for each further one, at most "
        "300 (default 5).",
        "SECONDS"};
    QCommandLineOption report{
        "report", "Write the run's summary to FILE: an HTML page for FILE.html, Markdown otherwise.", "FILE"};
    QCommandLineOption verify{"verify",
                              "After the update read each device's identity and versions again (after "
                              "its reboot, once it answers) and report before -> after."};
    QCommandLineOption verifyTimeout{"verify-timeout",
                                     "Fail a device that does not answer again SECONDS after its reboot "
                                     "(default 120).",
                                     "SECONDS"};
    QCommandLineOption json{"json", "Print the answer as JSON."};
    QCommandLineOption csv{"csv", "Print the decisions as CSV."};
    QCommandLineOption quiet{"quiet", "Print only failures and the summary."};
    QCommandLineOption trace{
        "trace",
        "Write every frame sent to and received from the devices, with connects, "
        "disconnects, time-outs and cancels, as JSON lines to FILE (replaced; see " ZEL_DOC_FOLDER
        "/traces.md).",
        "FILE"};
    QCommandLineOption traceMask{"trace-mask",
                                 "With --trace: replace device addresses and serial numbers in the trace, so "
                                 "it may leave the site."};
    QCommandLineOption debugTrace{"debug-trace",
                                  "Turn the framework's diagnostic trace on (standard error); at the end it "
                                  "says how many read time-outs were waited out."};
    QCommandLineOption xml{"xml", "Print the XML form of FUNCTION.", "FUNCTION"};
    QCommandLineOption manifest{"manifest",
                                "The JSON manifest FILE: the images per slot and device type, with their "
                                "SHA-256 and versions (" ZEL_DOC_FOLDER "/manifest.md).",
                                "FILE"};
    QCommandLineOption allowDowngrade{"allow-downgrade",
                                      "With --manifest: a device with a newer version gets the manifest's "
                                      "image too."};
    QCommandLineOption force{"force",
                             "With --manifest: a device that has the image's version gets it again."};
    QCommandLineOption dryRun{"dry-run",
                              "With --manifest: show what each device would get, as plan does; nothing is "
                              "written to any device."};
    QCommandLineOption trustedKeys{
        "trusted-keys",
        "With --manifest: the minisign public key file, or the folder of *.pub "
        "files, whose signatures a manifest needs (default: "
        "/etc/zel-fwupdate/trusted-keys.d/ and ~/.config/zel-fwupdate/trusted-keys.d/).",
        "DIR_OR_FILE"};
    QCommandLineOption signature{"signature",
                                 "With --manifest: a minisign signature of the manifest; repeat it for "
                                 "several signers (default: MANIFEST.minisig).",
                                 "FILE"};
    QCommandLineOption signaturesRequired{"signatures-required",
                                          "With --manifest: how many distinct trusted keys must have signed "
                                          "(default 1).",
                                          "K"};
    QCommandLineOption trustState{"trust-state",
                                  "With --manifest: where this host keeps the highest release serial it "
                                  "accepted per channel and key (default "
                                  "~/.local/state/zel-fwupdate/accepted-releases.json).",
                                  "FILE"};
    QCommandLineOption allowOlderRelease{"allow-older-release",
                                         "With --manifest: install a signed release older than one accepted "
                                         "before, on purpose; every record says so."};

    // The pointers lead to members of this object and are valid only while it lives. Their order
    // does not show in the help, which follows each command's own list; it only decides which of
    // several repeated options RefuseRepeatedValues reports.
    std::vector<const QCommandLineOption*> All() const {
        return {&host,
                &hostsFile,
                &serial,
                &baud,
                &line,
                &flow,
                &port,
                &bios,
                &arm,
                &dsp,
                &fpga,
                &reboot,
                &noReboot,
                &parallel,
                &flashTimeout,
                &verify,
                &verifyTimeout,
                &log,
                &state,
                &canary,
                &report,
                &json,
                &csv,
                &quiet,
                &trace,
                &xml,
                &manifest,
                &allowDowngrade,
                &force,
                &dryRun,
                &traceMask,
                &debugTrace,
                &waves,
                &maxFailed,
                &retries,
                &retryPause,
                &trustedKeys,
                &signature,
                &signaturesRequired,
                &trustState,
                &allowOlderRelease};
    }
};

// An option as one command takes it: its own wording where the option's general one would
// not fit that command.
struct OptionUse {
    // Written without dashes; it must equal the first name of an option in Options, since both the
    // help and the check of allowed options compare against it.
    const char* name;
    // Null takes the description from Options.
    const char* text = nullptr;
};

// One command: its name, what it does, the options it takes, details and examples. Its own
// help (zel-fwupdate COMMAND --help, zel-fwupdate help COMMAND) is made from this row.
struct CommandSpec {
    // Compared exactly, so "Update" names no command.
    const char* name;
    CliVerb verb;
    // Printed as it stands, so its line breaks and the blanks that align the following lines
    // belong to the text.
    const char* usage;  // after "zel-fwupdate NAME"
    const char* brief;  // its line in the top help
    // Refilled into lines when printed; its own line breaks carry no layout.
    const char* summary;
    // Serves two purposes: the help prints the options in this order, and ParseArguments refuses
    // an option that is not listed here.
    std::vector<OptionUse> options;
    const char* details;  // empty or paragraphs after the options
    // Printed unchanged, so each line brings its own indentation and the last one its line feed.
    const char* examples;
};

// Only an empty line separates paragraphs here. The single line breaks are for reading the source;
// Refilled sets the words into new lines.
const char* const kUpdateDetails =
    "Every image is checked and read once before anything is sent; each device gets the same\n"
    "bytes, shown with their SHA-256. Every job appends one line to the log file: --log FILE,\n"
    "else zel-fwupdate.log beside the program, or in ~/.local/state/zel-fwupdate/ when the\n"
    "program's folder is read-only or the one it is installed to. A device that has not\n"
    "reported flashing completed --flash-timeout seconds after its image was sent fails.\n"
    "A device that answers with another serial number than when it was read fails before its\n"
    "first image. A --verify without a reading before the update fails (nothing could be\n"
    "compared), unless a manifest gives every version expected after the reboot.\n"
    "\n"
    "--state FILE keeps one JSON line per result; run again with it and the devices (known by\n"
    "their serial numbers) whose last run succeeded are skipped. --canary N stops after the\n"
    "first N devices unless all of them succeeded. The summary ends with the counts; --report\n"
    "writes it as Markdown. The reboot question takes y (yes), n (no), a (yes to all) or q\n"
    "(no to all).\n"
    "\n"
    "Ctrl-C stops every device that is not yet writing its flash; those that are keep being\n"
    "polled until they report the end, and a second Ctrl-C leaves at once: such a device reads\n"
    "\"unknown\" (interrupted while flashing, result unknown). One whose flash ended after one\n"
    "Ctrl-C reads \"OK, reboot pending, not verified (interrupted)\" when its --verify had\n"
    "no time.\n"
    "\n"
    "--trace FILE writes every frame to and from the devices as JSON lines (--trace-mask\n"
    "masks addresses and serial numbers); the simulator plays the recorded device again\n"
    "(" ZEL_DOC_FOLDER
    "/traces.md).\n"
    "\n"
    "--waves 1,10%,50%,100% updates the devices in waves (counts or percentages, cumulative),\n"
    "each starting when the one before has ended; --canary N is short for --waves N,100%.\n"
    "Once more devices failed than --max-failed N|P% allows (default 0 with waves), no device\n"
    "starts any more, the running ones finish, the rest read \"not started: the rollout\n"
    "stopped at wave ...\" and the exit code is 4; run again with the same --state to go on.\n"
    "--retries N tries a device that refused or dropped the connection before its first image\n"
    "went in again after --retry-pause seconds, doubled each time (at most 300). --report\n"
    "FILE.html writes the summary as one page with a timeline, printable on A4.\n"
    "\n"
    "With --manifest each device is read first and gets per image only what is out of date:\n"
    "blocked (type not listed, a downgrade, below requires_at_least), current or FROM -> TO.\n"
    "A signed manifest (--signature, --trusted-keys, --signatures-required) must be valid,\n"
    "unexpired and no older than the release of its channel accepted before (--trust-state;\n"
    "--allow-older-release goes back on purpose); every record names the release trusted.\n"
    "With --state, an image recorded as sent to the same serial number that has not restarted\n"
    "since reads current (\"sent, reboot pending\"), sent again only with --force.\n"
    "\n"
    "Exit codes: 0 every device succeeded; 1 a device or its verify failed; 2 bad usage or\n"
    "input; 3 every device succeeded but a log, state or report line or the output was not\n"
    "written; 4 the rollout stopped itself (--max-failed); 129, 130, 143 stopped by SIGHUP,\n"
    "Ctrl-C, SIGTERM.\n";

// The table is built at the first call and lives until the program ends, so the pointers
// FindCommand returns stay valid. The order of the rows is the order in the top help and in the
// list that CommandNames gives.
const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
        {"update",
         CliVerb::kUpdate,
         "(--host HOST[:PORT]... | --hosts-file FILE |\n"
         "                           --serial DEVICE)\n"
         "                           [--bios|--arm|--dsp|--fpga FILE]... [options]",
         "load images into devices, in the order BIOS, ARM, DSP, FPGA",
         "Loads images (in the order BIOS, ARM, DSP, FPGA) into one or more devices; several devices\n"
         "run at once, each with its own connection. --reboot or --no-reboot answer the reboot\n"
         "question for every device; without them it is asked on a terminal and answered no\n"
         "otherwise.",
         {{"host",
           "A device to update, as HOST[:PORT] (port 6666 when none is given); give it once "
           "per device."},
          {"hosts-file", "Update every device listed in FILE, one HOST[:PORT] a line (# starts a comment)."},
          {"port"},
          {"serial"},
          {"baud"},
          {"line"},
          {"flow"},
          {"bios"},
          {"arm"},
          {"dsp"},
          {"fpga"},
          {"reboot"},
          {"no-reboot"},
          {"parallel", "Update up to N devices at once (default 4)."},
          {"flash-timeout"},
          {"verify"},
          {"verify-timeout"},
          {"log"},
          {"state"},
          {"canary"},
          {"waves"},
          {"max-failed"},
          {"retries"},
          {"retry-pause"},
          {"report"},
          {"json", "Print one JSON object per event (" ZEL_DOC_FOLDER "/json-events.md)."},
          {"quiet"},
          {"trace"},
          {"trace-mask"},
          {"debug-trace"},
          {"manifest",
           "Take the images per slot and device type from the JSON manifest FILE; each device "
           "gets only what is out of date (" ZEL_DOC_FOLDER "/manifest.md)."},
          {"allow-downgrade"},
          {"force"},
          {"trusted-keys"},
          {"signature"},
          {"signatures-required"},
          {"trust-state"},
          {"allow-older-release"},
          {"dry-run"},
          {"csv", "With --manifest --dry-run: print the decisions as CSV."}},
         kUpdateDetails,
         "  zel-fwupdate update --host 192.168.1.20 --arm arm.bin --dsp dsp.bin --reboot\n"
         "  zel-fwupdate update --hosts-file fleet.txt --parallel 8 --fpga fpga.bin \\\n"
         "               --no-reboot --json\n"
         "  zel-fwupdate update --hosts-file fleet.txt --canary 2 --arm arm.bin \\\n"
         "               --no-reboot --state fleet.state --report morning.md\n"
         "  zel-fwupdate update --hosts-file site.txt --waves 1,10%,50%,100% \\\n"
         "               --max-failed 2 --retries 3 --arm arm.bin --reboot --verify \\\n"
         "               --state site.state --report site.html\n"
         "  zel-fwupdate update --serial /dev/ttyUSB0 --line 115200,8N1 --dsp dsp.bin \\\n"
         "               --no-reboot\n"
         "  zel-fwupdate update --host 192.168.1.20 --arm arm.bin --reboot --verify\n"
         "  zel-fwupdate update --manifest fleet.json --hosts-file fleet.txt \\\n"
         "               --reboot --verify\n"
         "  zel-fwupdate update --manifest fleet.json --hosts-file fleet.txt --dry-run\n"},
        {"plan",
         CliVerb::kPlan,
         "--manifest FILE\n"
         "                         (--host HOST[:PORT]... | --hosts-file FILE) [options]",
         "show what an update with a manifest would do; nothing is written",
         "Reads every device (in parallel) and shows per device and image what an update with the\n"
         "manifest would do: update FROM -> TO, current, blocked (with the reason) or unreachable.\n"
         "Nothing is written to any device; exit 0 when nothing is blocked or unreachable, else 1;\n"
         "2 for one device under two names, as update refuses it.",
         {{"host",
           "A device to read, as HOST[:PORT] (port 6666 when none is given); give it once per "
           "device."},
          {"hosts-file", "Read every device listed in FILE, one HOST[:PORT] a line."},
          {"port"},
          {"parallel"},
          {"json", "Print the decisions as JSON."},
          {"csv"},
          {"trace"},
          {"trace-mask"},
          {"debug-trace"},
          {"manifest"},
          {"allow-downgrade"},
          {"force"},
          {"trusted-keys"},
          {"signature"},
          {"signatures-required"},
          {"trust-state"},
          {"allow-older-release"}},
         "",
         "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt --parallel 16\n"
         "  zel-fwupdate plan --manifest fleet.json --host 192.168.1.20 --json\n"
         "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt \\\n"
         "               --trusted-keys keys/ --signatures-required 2 \\\n"
         "               --signature fleet.json.anna.minisig \\\n"
         "               --signature fleet.json.ben.minisig\n"},
        {"info",
         CliVerb::kInfo,
         "(--host HOST[:PORT] | --hosts-file FILE |\n"
         "                         --serial DEVICE) [options]",
         "show a device's identity and versions, or a fleet's inventory",
         "Shows a device's identification, serial number and firmware versions; with --hosts-file an\n"
         "inventory of every device listed, read in parallel (exit 1 when a device was not read).",
         {{"host"},
          {"hosts-file", "Read every device listed in FILE, one HOST[:PORT] a line: an inventory."},
          {"port"},
          {"serial"},
          {"baud"},
          {"line"},
          {"flow"},
          {"parallel", "With --hosts-file: read up to N devices at once (default 4)."},
          {"json", "Print the inventory as JSON, for one device as for many."},
          {"csv", "With --hosts-file: print the inventory as CSV."},
          {"trace"},
          {"trace-mask"},
          {"debug-trace"}},
         "",
         "  zel-fwupdate info --host 192.168.1.20:6666\n"
         "  zel-fwupdate info --serial /dev/ttyUSB0 --line 115200,8N1 --json\n"
         "  zel-fwupdate info --hosts-file fleet.txt --csv > inventory.csv\n"},
        {"get",
         CliVerb::kGet,
         "FUNCTION [NAME=VALUE...]\n"
         "                        (--host HOST[:PORT] | --serial DEVICE) [options]",
         "call a catalog function of type get",
         "Calls a catalog function of type get and prints the answer as NAME=VALUE.",
         {{"host"},
          {"port"},
          {"serial"},
          {"baud"},
          {"line"},
          {"flow"},
          {"json"},
          {"trace"},
          {"trace-mask"},
          {"debug-trace"}},
         "",
         "  zel-fwupdate get PORT id=HTTP --host 192.168.1.20\n"},
        {"set",
         CliVerb::kSet,
         "FUNCTION NAME=VALUE...\n"
         "                        (--host HOST[:PORT] | --serial DEVICE) [options]",
         "call a catalog function of type set",
         "Calls a catalog function of type set with NAME=VALUE parameters.",
         {{"host"},
          {"port"},
          {"serial"},
          {"baud"},
          {"line"},
          {"flow"},
          {"trace"},
          {"trace-mask"},
          {"debug-trace"}},
         "",
         "  zel-fwupdate set SNTP_UPDATE_INTERVALL value=60 --host 192.168.1.20\n"},
        {"functions",
         CliVerb::kFunctions,
         "[--xml FUNCTION]",
         "list the device catalog, or one function's XML form",
         "Lists the catalog; --xml FUNCTION prints one function's XML form.",
         {{"xml"}},
         "",
         "  zel-fwupdate functions\n"
         "  zel-fwupdate functions --xml ZEL_DATA\n"},
    };
    return commands;
}

// Null when no row has the name. "help" has no row either, which is why ParseArguments treats that
// word separately.
const CommandSpec* FindCommand(const QString& name) {
    for (const CommandSpec& spec : Commands()) {
        if (name == spec.name) {
            return &spec;
        }
    }
    return nullptr;
}

// "  update     load images into ...": each command's line in the top help.
std::string CommandLines() {
    // Counts the name and the blanks behind it: "functions" has 9 letters and gets 2 blanks. The
    // "help CMD" row in OverviewText is spaced by hand to the same column, so a change here needs
    // one there.
    constexpr size_t kNameColumn = 11;
    std::string lines;
    for (const CommandSpec& spec : Commands()) {
        std::string name = spec.name;
        // The size plus one keeps at least one blank before the text when a name fills the column:
        // 11 letters give a width of 12.
        name.resize(std::max(name.size() + 1, kNameColumn), ' ');
        lines += "  " + name + spec.brief + "\n";
    }
    return lines;
}

// Gives "update, plan, info, get, set, functions" for the refusals that tell the user which
// commands exist.
std::string CommandNames() {
    std::string names;
    for (const CommandSpec& spec : Commands()) {
        names += (names.empty() ? "" : ", ") + std::string(spec.name);
    }
    return names;
}

// "  --parallel N      Update or read up to N devices at once (default 4)." with the text
// wrapped into 80 columns.
std::string OptionLines(const QCommandLineOption& option, const QString& description) {
    // The column where descriptions begin. The --help line that CommandHelp adds by hand is
    // aligned to it as well.
    constexpr size_t kTextColumn = 24;
    std::string head = "  --" + option.names().first().toStdString();
    if (!option.valueName().isEmpty()) {
        head += " " + option.valueName().toStdString();
    }
    // At least two blanks must separate the head from its description. "  --parallel N" has 14
    // characters and is padded with 10 more; a head of 22 still fits, while "
    // --signatures-required K" with 25 gets a line of its own and the description starts below it
    // at column 24.
    const std::string text = head.size() + 2 > kTextColumn
                                 ? head + "\n" + std::string(kTextColumn, ' ')
                                 : head + std::string(kTextColumn - head.size(), ' ');
    return text + WrappedWords(description.toStdString(), kTextColumn, kTextColumn) + "\n";
}

// Paragraphs (apart by a blank line) with their words refilled into 79 columns.
std::string Refilled(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // For the last paragraph find returns npos, which min turns into the end of the text.
        const size_t end = std::min(text.find("\n\n", at), text.size());
        out += (out.empty() ? "" : "\n\n") + WrappedWords(std::string_view(text).substr(at, end - at), 0, 0);
        // Skips the two line feeds. After the last paragraph this passes the end of the text,
        // which ends the loop: in "a\n\nb" the position goes from 0 to 3 and then to 6, with a
        // size of 4.
        at = end + 2;
    }
    return out;
}

// Assembles usage, summary, options, details and examples from one row of the table. Nothing here
// depends on the arguments given, so the help can be shown however incomplete the rest of the
// command line is.
std::string CommandHelp(const CommandSpec& spec, const Options& o) {
    std::string text = "Usage: zel-fwupdate " + std::string(spec.name) + " " + spec.usage + "\n\n" +
                       Refilled(spec.summary) + "\n\nOptions:\n";
    for (const OptionUse& use : spec.options) {
        // Finds the declaration that belongs to the listed name. A name without a declaration
        // prints nothing, so a misspelt entry in the table shows only as a missing line.
        for (const QCommandLineOption* option : o.All()) {
            if (option->names().first() == QLatin1String(use.name)) {
                text += OptionLines(*option, use.text != nullptr ? QString(use.text) : option->description());
            }
        }
    }
    // Written out here because the help option is not part of Options; ParseArguments adds it to
    // the parser itself.
    text += "  -h, --help            Show this help.\n";
    if (*spec.details != '\0') {
        text += "\n" + Refilled(spec.details) + "\n";
    }
    return text + "\nExamples:\n" + spec.examples + "\nEverything in detail: man zel-fwupdate\n";
}

// Gives the Read functions the option values and collects their refusal in the CommandLine. It
// holds references only, so parser and line must outlive it. The readers may go on after a
// refusal, working with fallback values, because whatever they report then is dropped.
class Reader {
public:
    Reader(const QCommandLineParser& parser, CommandLine& line) : parser_(parser), line_(line) {}

    bool Failed() const { return !line_.message.empty(); }
    // Keeps the first message and ignores later ones, which are often mere consequences of the
    // first. The message must not be empty, since an empty one is what Failed takes for no
    // refusal.
    void Fail(const std::string& message) {
        if (!Failed()) {
            line_.message = message;
        }
    }

    // As given: a file name that is not UTF-8 keeps its bytes.
    std::string Text(const QCommandLineOption& option) const { return RawText(parser_.value(option)); }

    // The option's number within min..max, or fallback when the option is absent.
    int32_t Number(const QCommandLineOption& option, int32_t min, int32_t max, int32_t fallback) {
        if (!parser_.isSet(option)) {
            // The fallback is not checked against the range, so a caller can pass a value outside
            // it to mark an absent option, as ReadSerialOptions does with 0 for --baud.
            return fallback;
        }
        const std::string text = Text(option);
        const std::optional<int32_t> value = ParseDecimalInt32(text);
        // Text that is no number and a number out of range get the same message: --parallel 2000
        // is refused as "2000" is not a number from 1 to 1024.
        if (!value || *value < min || *value > max) {
            Fail("--" + option.names().first().toStdString() + ": \"" + text + "\" is not a number from " +
                 std::to_string(min) + " to " + std::to_string(max));
            return fallback;
        }
        return *value;
    }

private:
    const QCommandLineParser& parser_;
    CommandLine& line_;
};

// Fills command.devices, first from each --host in the order given, then from the hosts file. The
// functions called here return an empty string for success and the refusal otherwise. ReadUpdate,
// ReadManifestOptions and the count of named devices in ParseArguments build on this list, so it
// has to be read before them.
void ReadDevices(const Options& o, const QCommandLineParser& parser, Reader& reader, CliCommand& command) {
    // Applies to the hosts on the command line and to those in the file alike, but only where an
    // entry names no port of its own.
    const std::string default_port =
        parser.isSet(o.port) ? reader.Text(o.port) : std::to_string(Uecp::kDefaultTcpPort);
    for (const QString& value : parser.values(o.host)) {
        DeviceAddress address;
        if (const std::string refusal = ReadHostAddress(value.toStdString(), default_port, address);
            !refusal.empty()) {
            reader.Fail("--host: " + refusal);
            return;
        }
        address.origin = "--host";
        command.devices.push_back(address);
    }
    if (parser.isSet(o.hostsFile)) {
        command.hostsFile = reader.Text(o.hostsFile);
        // The list may already hold devices from --host, so a file without any entry shows only in
        // an unchanged count: with two hosts and an empty file it is 2 before and after.
        const size_t before = command.devices.size();
        if (const std::string refusal = ReadHostsFile(command.hostsFile, default_port, command.devices);
            !refusal.empty()) {
            reader.Fail("--hosts-file: " + refusal);
            return;
        }
        if (command.devices.size() == before) {
            reader.Fail("--hosts-file: \"" + command.hostsFile + "\" lists no device");
            return;
        }
    }
    // Checked after both sources are read, so that a device named with --host and listed in the
    // file as well is found too.
    if (const std::string refusal = FindDeviceListedTwice(command.devices); !refusal.empty()) {
        reader.Fail(refusal);
    }
    // The port --port names was given, if not beside each host.
    for (DeviceAddress& address : command.devices) {
        address.defaultPort = address.defaultPort && !parser.isSet(o.port);
    }
}

// --manifest's signatures: which keys, files and how many signers; where accepted releases are kept.
void ReadTrustOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                      CliCommand& command) {
    // An option that was not given reads as an empty text, here and for the state file below. The
    // check further down therefore asks isSet too, to tell an absent option from one with an empty
    // name.
    command.trustedKeys = reader.Text(o.trustedKeys);
    for (const QString& file : parser.values(o.signature)) {
        // --signature may be repeated, so each file is kept in the order given; the other options
        // here take one value.
        command.signatureFiles.push_back(RawText(file));
    }
    command.signaturesRequired = reader.Number(o.signaturesRequired, 1, kMaxSignaturesRequired, 1);
    command.trustStatePath = reader.Text(o.trustState);
    command.allowOlderRelease = parser.isSet(o.allowOlderRelease);
    // An empty name, as from an unset shell variable, is refused instead of being taken for an
    // absent option, which would quietly select the default place.
    for (const QCommandLineOption* named : {&o.trustedKeys, &o.trustState}) {
        if (parser.isSet(*named) && reader.Text(*named).empty()) {
            reader.Fail("--" + named->names().first().toStdString() + ": no file named");
        }
    }
    for (const std::string& file : command.signatureFiles) {
        if (file.empty()) {
            reader.Fail("--signature: no file named");
        }
    }
}

// plan, update --manifest: the manifest decides per device what it gets; the slot options and a
// serial line do not mix with it.
void ReadManifestOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                         CliCommand& command) {
    command.manifestPath = reader.Text(o.manifest);
    command.allowDowngrade = parser.isSet(o.allowDowngrade);
    command.force = parser.isSet(o.force);
    // plan is a dry run by definition and needs no --dry-run, an option it does not even list. The
    // check of --csv below relies on this.
    command.dryRun = parser.isSet(o.dryRun) || command.verb == CliVerb::kPlan;
    command.csv = parser.isSet(o.csv);
    ReadTrustOptions(o, parser, reader, command);
    const std::string verb = command.verb == CliVerb::kPlan ? "plan" : "update";
    if (!parser.isSet(o.manifest)) {
        // Each of these options means something only together with a manifest. Refusing them keeps
        // a forgotten --manifest from going unnoticed, above all with --dry-run, where the user
        // expects that nothing is written.
        for (const QCommandLineOption* option :
             {&o.allowDowngrade, &o.force, &o.dryRun, &o.csv, &o.trustedKeys, &o.signature,
              &o.signaturesRequired, &o.trustState, &o.allowOlderRelease}) {
            if (parser.isSet(*option)) {
                reader.Fail("--" + option->names().first().toStdString() + ": only with --manifest");
            }
        }
        if (command.verb == CliVerb::kPlan) {
            reader.Fail("plan: name the manifest with --manifest FILE");
        }
        // The remaining checks concern a manifest that was given, so an update with plain images
        // ends here.
        return;
    }
    if (command.manifestPath.empty()) {
        reader.Fail("--manifest: no file named");
    }
    // Concerns update only, because plan lists none of these options and has them refused earlier.
    // --serial is among them since a manifest run takes its devices from --host or --hosts-file.
    for (const QCommandLineOption* option : {&o.bios, &o.arm, &o.dsp, &o.fpga, &o.serial}) {
        if (parser.isSet(*option)) {
            reader.Fail("--" + option->names().first().toStdString() +
                        " cannot be combined with --manifest: the manifest names the images, the devices "
                        "come from --host or --hosts-file");
        }
    }
    // For plan this is the only check that a device was named. For update, ReadUpdate has already
    // refused a command without any device.
    if (command.devices.empty()) {
        reader.Fail(verb + ": name the devices with --host or --hosts-file");
    }
    if (command.csv && !command.dryRun) {
        reader.Fail("--csv: only with plan or update --dry-run");
    }
    // Needs command.json, which ParseArguments sets before it calls the readers of the single
    // commands.
    if (command.csv && command.json) {
        reader.Fail(verb + ": --csv and --json exclude each other");
    }
}

// --waves, --canary, --max-failed, --retries, --retry-pause.
void ReadRolloutOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                        CliCommand& command) {
    std::string error;
    // Both options fill command.waves, so taking them together would let one silently replace the
    // other.
    if (parser.isSet(o.canary) && parser.isSet(o.waves)) {
        reader.Fail("update: --canary N is short for --waves N,100%; give one of them");
    } else if (parser.isSet(o.canary)) {
        const int32_t canaries = reader.Number(o.canary, 1, kMaxParallel, 1);
        // The flag beside each number says whether it is a percentage. --canary 2 becomes {2,
        // false}, {100, true}: two devices first, then the whole fleet, just as --waves 2,100% is
        // meant to give.
        command.waves = {{canaries, false}, {kWholeFleetPercent, true}};
    } else if (parser.isSet(o.waves)) {
        const auto waves = ParseWaves(reader.Text(o.waves), error);
        if (!waves) {
            reader.Fail("--waves: " + error);
        }
        // After a refusal the list is left empty; the command does not run then, so it is never
        // used.
        command.waves = waves.value_or(std::vector<DeviceShare>{});
    }
    if (parser.isSet(o.maxFailed)) {
        command.maxFailed = ParseDeviceShare(reader.Text(o.maxFailed), error);
        if (!command.maxFailed) {
            reader.Fail("--max-failed: " + error);
        }
    }
    command.retries = reader.Number(o.retries, 0, kMaxRetries, 0);
    // The limit is kept in milliseconds and divided here, because the option counts seconds.
    command.retryPauseS =
        reader.Number(o.retryPause, 0, kMaxRetryPauseMs / kMsPerSecond, CliCommand::kDefaultRetryPauseS);
    // Tests the number and not whether --retries was given, so --retries 0 with a pause is refused
    // as well.
    if (parser.isSet(o.retryPause) && command.retries == 0) {
        reader.Fail("--retry-pause: only with --retries");
    }
}

// --serial and its settings: update, info, get and set reach one device on a line as they
// reach it over TCP.
void ReadSerialOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                       CliCommand& command) {
    if (parser.isSet(o.serial)) {
        command.serialDevice = reader.Text(o.serial);
    }
    // The smallest rate accepted is 1, so 0 can stand for a rate that was not given.
    command.baud = reader.Number(o.baud, 1, kMaxBaud, 0);
    for (const QCommandLineOption* setting : {&o.baud, &o.line, &o.flow}) {
        // A setting without a serial line would have no effect, and the user might believe the
        // device is reached over it.
        if (parser.isSet(*setting) && !parser.isSet(o.serial)) {
            reader.Fail("--" + setting->names().first().toStdString() + ": only with --serial");
        }
    }
    if (parser.isSet(o.line)) {
        command.lineSettings = reader.Text(o.line);
        // Filled only to test the settings at once, before any device is opened; the command keeps
        // the text itself.
        SerialDcb probe;
        if (parser.isSet(o.baud)) {
            reader.Fail("--line: the rate is part of it; give it without --baud");
        } else if (const std::string wrong = ReadLineSettings(command.lineSettings, probe); !wrong.empty()) {
            reader.Fail("--line: " + wrong);
        }
    }
    if (parser.isSet(o.flow)) {
        command.flow = reader.Text(o.flow);
        if (!ReadFlow(command.flow)) {
            reader.Fail("--flow: \"" + command.flow + "\" is none, xon or rts");
        }
    }
}

// Reads what only update takes, and leaves the options it shares with other commands to their own
// readers. It expects command.devices to be filled by ReadDevices; the checks do not stop at a
// refusal, as the Reader keeps the first one.
void ReadUpdate(const Options& o, const QCommandLineParser& parser, Reader& reader, CliCommand& command) {
    // --host and --hosts-file count as one source because both fill the device list, so they may
    // be combined. With --serial added the sum is 2 and the command is refused.
    const int sources = (command.devices.empty() ? 0 : 1) + (parser.isSet(o.serial) ? 1 : 0);
    if (sources == 0) {
        reader.Fail("update: name the devices with --host, --hosts-file or --serial");
    } else if (sources > 1) {
        reader.Fail("update: --serial cannot be combined with --host or --hosts-file");
    }
    ReadSerialOptions(o, parser, reader, command);
    // The position in this array is the index into command.images, so the order BIOS, ARM, DSP,
    // FPGA must match the numbering of the slots. Changing it would put a file into the slot of
    // another processor.
    const std::array<const QCommandLineOption*, kFwSlotCount> image_options = {&o.bios, &o.arm, &o.dsp,
                                                                               &o.fpga};
    bool any_image = false;
    for (size_t slot = 0; slot < image_options.size(); ++slot) {
        if (parser.isSet(*image_options[slot])) {
            command.images[slot] = reader.Text(*image_options[slot]);
            // An empty name (--arm "$UNSET") would otherwise leave the slot out without a word.
            if (command.images[slot].empty()) {
                reader.Fail("--" + image_options[slot]->names().first().toStdString() + ": no file named");
            }
            any_image = true;
        }
    }
    // Only a command with neither an image nor a manifest is refused here; one with both is
    // refused by ReadManifestOptions, which names the image option in the way.
    if (!any_image && !parser.isSet(o.manifest)) {
        reader.Fail("update: give at least one image with --bios, --arm, --dsp or --fpga, or a --manifest");
    }
    // Called without --manifest too, since it is also the place that refuses the options that need
    // one.
    ReadManifestOptions(o, parser, reader, command);
    if (parser.isSet(o.reboot) && parser.isSet(o.noReboot)) {
        reader.Fail("update: --reboot and --no-reboot exclude each other");
    }
    // With both options refused above, three cases remain; giving neither leaves the question open
    // as kAsk.
    command.reboot = parser.isSet(o.reboot)     ? RebootChoice::kAlways
                     : parser.isSet(o.noReboot) ? RebootChoice::kNever
                                                : RebootChoice::kAsk;
    command.parallel = reader.Number(o.parallel, 1, kMaxParallel, CliCommand::kDefaultParallel);
    // 0 is allowed here and means no limit, whereas --verify-timeout below starts at 1.
    command.flashTimeoutS =
        reader.Number(o.flashTimeout, 0, kMaxFlashTimeoutS, CliCommand::kDefaultFlashTimeoutS);
    command.verify = parser.isSet(o.verify);
    command.verifyTimeoutS =
        reader.Number(o.verifyTimeout, 1, kMaxVerifyTimeoutS, CliCommand::kDefaultVerifyTimeoutS);
    // The time-out has a default, so only isSet can tell that the user gave one that would have no
    // effect.
    if (parser.isSet(o.verifyTimeout) && !command.verify) {
        reader.Fail("--verify-timeout: only with --verify");
    }
    command.logPath = reader.Text(o.log);
    if (parser.isSet(o.log) && command.logPath.empty()) {
        reader.Fail("--log: no file named");
    }
    command.quiet = parser.isSet(o.quiet);
    command.statePath = reader.Text(o.state);
    command.reportPath = reader.Text(o.report);
    // An empty name must not pass for an absent option: the run would go on without the state or
    // report the user asked for.
    for (const QCommandLineOption* named : {&o.state, &o.report}) {
        if (parser.isSet(*named) && reader.Text(*named).empty()) {
            reader.Fail("--" + named->names().first().toStdString() + ": no file named");
        }
    }
    ReadRolloutOptions(o, parser, reader, command);
}

// Called for info with --hosts-file only. Setting inventory exempts the command from the rule at
// the end of ParseArguments that exactly one device must be named.
void ReadInventoryOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                          CliCommand& command) {
    command.inventory = true;
    command.csv = parser.isSet(o.csv);
    if (command.csv && command.json) {
        reader.Fail("info: --csv and --json exclude each other");
    }
    command.parallel = reader.Number(o.parallel, 1, kMaxParallel, CliCommand::kDefaultParallel);
}

// --trace once took no value: a value that reads as an option is that old spelling.
void ReadTraceOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                      CliCommand& command) {
    command.traceMask = parser.isSet(o.traceMask);
    if (!parser.isSet(o.trace)) {
        if (command.traceMask) {
            reader.Fail("--trace-mask: give the trace's file with --trace FILE");
        }
        return;
    }
    command.tracePath = reader.Text(o.trace);
    if (command.tracePath.empty()) {
        // A switch-like use such as --trace --host h makes the parser take "--host" as the file
        // name and leave h as a stray argument. The leading dash gives this away; a file that
        // really begins with one can be given as ./-name.
        reader.Fail("--trace: no file named");
    } else if (command.tracePath.front() == '-') {
        reader.Fail("--trace: \"" + command.tracePath +
                    "\" is no file name; --trace FILE writes the frames to FILE (the framework's diagnostic "
                    "trace is --debug-trace)");
    }
}

// An option that takes one value (an image, the log, the port...) given twice would silently
// give way to the last one; only --host and --signature may repeat.
void RefuseRepeatedValues(const Options& o, const QCommandLineParser& parser, Reader& reader) {
    for (const QCommandLineOption* option : o.All()) {
        // A switch has no values, so writing --quiet twice is accepted. --port 1 --port 2 is
        // refused with both values in the message.
        const QStringList values = parser.values(*option);
        if (option != &o.host && option != &o.signature && values.size() > 1) {
            reader.Fail("--" + option->names().first().toStdString() + " given " +
                        std::to_string(values.size()) + " times (\"" + values.join("\", \"").toStdString() +
                        "\"); give it once");
        }
    }
}

// Needs at least one positional argument, the command itself, which ParseArguments has checked.
// For set SNTP_UPDATE_INTERVALL value=60 the function is the second argument and "value=60" the
// single assignment. The form NAME=VALUE is not checked here.
void ReadPositional(const QStringList& positional, Reader& reader, CliCommand& command) {
    const bool takes_function = command.verb == CliVerb::kGet || command.verb == CliVerb::kSet;
    // Argument 0 is the command; get and set also use argument 1 as the function, so their
    // assignments begin at 2.
    qsizetype next = 1;
    if (takes_function) {
        if (positional.size() < 2) {
            reader.Fail(positional.first().toStdString() + ": name the FUNCTION to call");
            return;
        }
        command.function = positional.at(1).toStdString();
        next = 2;
    }
    for (; next < positional.size(); ++next) {
        const std::string argument = positional.at(next).toStdString();
        if (!takes_function) {
            reader.Fail("unexpected argument \"" + argument + "\"");
            return;
        }
        command.assignments.push_back(argument);
    }
    // get may do without parameters, but a set without a value has nothing to write.
    if (command.verb == CliVerb::kSet && command.assignments.empty()) {
        reader.Fail("set: give the values as NAME=VALUE");
    }
}

// Works in stages that build on each other: register the options, parse, answer help and version,
// find the command, then read its options. A refusal returns with the message set and outcome
// untouched; only help, version and a complete reading without refusal set outcome.
CommandLine ParseArguments(const QStringList& arguments) {
    CommandLine line;
    const Options o;
    QCommandLineParser parser;
    // Makes -host mean the same as --host, instead of the letters h, o, s and t as separate short
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Our own, so that Qt's --help-all (options of a GUI application) is not offered.
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    const QCommandLineOption version("version", "Show the program's version and build type.");
    parser.addOption(version);
    // Every option is registered whatever the command is, so that one belonging to another command
    // parses and can be refused further down with the name of the command that does not take it.
    for (const QCommandLineOption* option : o.All()) {
        parser.addOption(*option);
    }

    // The command named first, for its own help and for the hint after a mistake.
    const CommandSpec* spec = nullptr;
    // Starts at 1 to skip the program's name. This runs before the parser because a failed parse
    // should still point to the right help. It is a plain search through the arguments, used for
    // help and hints; the command to run is determined later.
    for (qsizetype i = 1; i < arguments.size() && spec == nullptr; ++i) {
        spec = FindCommand(arguments.at(i));
    }
    line.help =
        std::string(kProgramName) + (spec != nullptr ? std::string(" ") + spec->name : "") + " --help";
    const std::string see = "see " + line.help;
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // Unknown options are named directly, with one dash for a single letter and two for a
        // word. For other errors Qt's own text is used, without its closing full stop so that the
        // hint can follow after a semicolon.
        line.message =
            unknown.isEmpty()
                ? parser.errorText().chopped(parser.errorText().endsWith('.') ? 1 : 0).toStdString() + "; " +
                      see
                : "unknown option " + std::string(unknown.first().size() == 1 ? "-" : "--") +
                      unknown.first().toStdString() + "; " + see;
        return line;
    }
    const QStringList positional = parser.positionalArguments();
    // Comes before the checks of devices and options, so update --help works without naming a
    // device.
    if (parser.isSet(help) || (!positional.isEmpty() && positional.first() == "help")) {
        // With --help the command comes from the search above; with the word help it is the
        // argument after it. value(1) gives an empty string when there is none, and a bare "help"
        // then ends at the overview because the search found no command either.
        const QString asked = parser.isSet(help) ? QString() : positional.value(1);
        const CommandSpec* about = asked.isEmpty() ? spec : FindCommand(asked);
        if (about == nullptr && !asked.isEmpty()) {
            line.message =
                "help: unknown command \"" + asked.toStdString() + "\"; the commands are " + CommandNames();
            return line;
        }
        line.outcome = CommandLine::Outcome::kHelp;
        // Without an application object the parser cannot know the program's name.
        line.message = about != nullptr ? CommandHelp(*about, o) : OverviewText(CommandLines());
        return line;
    }
    if (parser.isSet(version)) {
        // Uses the same outcome as help: message holds a text to print and there is no command to
        // run. When both options are given, help has already answered.
        line.outcome = CommandLine::Outcome::kHelp;
        line.message = platform::VersionText(kProgramName) + "\n";
        return line;
    }
    if (positional.isEmpty()) {
        line.message = "name a command: " + CommandNames() + "; " + see;
        return line;
    }
    // Replaces the result of the earlier search, which may have met the value of an option. In
    // --log info update the search stops at "info", while the first positional argument is update.
    spec = FindCommand(positional.first());
    if (spec == nullptr) {
        line.message = "unknown command \"" + positional.first().toStdString() + "\"; " + see;
        return line;
    }
    CliCommand& command = line.command;
    command.verb = spec->verb;

    Reader reader(parser, line);
    // Compares the options actually given with the command's list. All of them have a single name
    // apart from help, which has been answered by now, so the name written by the user is the name
    // in the table.
    for (const QString& name : parser.optionNames()) {
        if (std::none_of(spec->options.begin(), spec->options.end(),
                         [&name](const OptionUse& allowed) { return name == QLatin1String(allowed.name); })) {
            reader.Fail("--" + name.toStdString() + " is no option of " + positional.first().toStdString());
        }
    }
    // Done before any value is read, because parser.value returns the last one of several.
    RefuseRepeatedValues(o, parser, reader);
    ReadTraceOptions(o, parser, reader, command);  // first: its old spelling leaves a stray argument
    ReadPositional(positional, reader, command);
    // Set before the readers of the single commands, which check it against --csv.
    command.json = parser.isSet(o.json);
    command.debugTrace = parser.isSet(o.debugTrace);
    command.xmlFunction = reader.Text(o.xml);
    // functions works on the catalog alone and names no device. After a refusal the hosts file is
    // not opened any more; the later checks then see an empty list, but their messages cannot
    // replace the first.
    if (command.verb != CliVerb::kFunctions && !reader.Failed()) {
        ReadDevices(o, parser, reader, command);
    }
    if (command.verb == CliVerb::kUpdate) {
        ReadUpdate(o, parser, reader, command);
    } else if (command.verb == CliVerb::kPlan) {
        // plan takes --parallel but does not pass through ReadUpdate, where update reads it.
        command.parallel = reader.Number(o.parallel, 1, kMaxParallel, CliCommand::kDefaultParallel);
        ReadManifestOptions(o, parser, reader, command);
    } else if (command.verb != CliVerb::kFunctions) {
        // Reached by info, get and set, which work on a serial line as well as over TCP.
        ReadSerialOptions(o, parser, reader, command);
        if (parser.isSet(o.serial) && !command.devices.empty()) {
            reader.Fail(positional.first().toStdString() +
                        ": --serial cannot be combined with --host or --hosts-file");
        }
    }
    // Only the hosts file makes info an inventory. In the other branch info without such a file is
    // the case that matters, since the table refuses --csv and --parallel for get, set and
    // functions before.
    if (command.verb == CliVerb::kInfo && parser.isSet(o.hostsFile)) {
        ReadInventoryOptions(o, parser, reader, command);
    } else if (command.verb != CliVerb::kUpdate && command.verb != CliVerb::kPlan &&
               (parser.isSet(o.csv) || parser.isSet(o.parallel))) {
        reader.Fail(positional.first().toStdString() + ": --csv and --parallel only with --hosts-file");
    }
    // A serial device counts like a host. info, get and set need exactly one: two --host options
    // give 2 and are refused, as is a command that names none. An inventory may have any number,
    // while update and plan have checks of their own.
    const size_t named = command.devices.size() + (command.serialDevice.empty() ? 0 : 1);
    if (command.verb != CliVerb::kFunctions && command.verb != CliVerb::kUpdate &&
        command.verb != CliVerb::kPlan && !command.inventory && named != 1 && !reader.Failed()) {
        reader.Fail(positional.first().toStdString() +
                    ": name one device with --host HOST[:PORT] or --serial DEVICE");
    }
    // The only place that releases a command to run, after all the checks above have had their
    // say.
    if (!reader.Failed()) {
        line.outcome = CommandLine::Outcome::kRun;
    }
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    // A refusal that already contains " --help" is left alone; the others, mostly from the Read
    // functions, get the hint appended, such as "; see zel-fwupdate update --help". A new message
    // can therefore leave the hint out.
    CommandLine line = ParseArguments(arguments);
    // Every refusal ends by naming the help of the command it refused.
    if (line.outcome == CommandLine::Outcome::kError && line.message.find(" --help") == std::string::npos) {
        line.message += "; see " + line.help;
    }
    return line;
}

FwSettings JobSettings(const CliCommand& command) {
    FwSettings settings;
    // Cannot overflow, because ReadUpdate limits the seconds to 86400, which gives 86400000
    // milliseconds. A time-out of 0 stays 0, and the other settings keep the defaults of
    // FwSettings.
    settings.flash_timeout_ms = command.flashTimeoutS * kMsPerSecond;
    return settings;
}
