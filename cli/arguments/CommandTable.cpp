/*
 * Holds the table that defines the program's commands. The parser takes the verb and the allowed
 * options from a row, and the help is written from the same row, so an option added there is both
 * accepted and shown. Accepting an option here does not settle its limits: ranges and forbidden
 * combinations are checked where the options are read. The rows are built on first use and then
 * kept unchanged until the program ends, so references and pointers to them can be held freely.
 */
#include "cli/arguments/CommandTable.h"

namespace {

// Refilled in CommandHelp.cpp wraps this anew: a single line break counts as a space between
// words, and only a blank line starts a new paragraph. Breaking a source line elsewhere therefore
// does not change the help, while dropping a lone "\n" line merges two paragraphs. The numbers
// quoted, such as the 300 seconds at most between retries, are plain text and do not follow the
// constants in the code, so both have to be changed together. The same holds for the exit codes,
// which the top help states too.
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

using OptionList = std::vector<OptionUse>;

// Appends the lists in the order given, which is the order the command's help prints them.
// Duplicates are not removed: an option that stands in two of the lists would show up twice in the
// help. The entries hold only pointers to string literals, so copying them is cheap and they stay
// valid after the source lists are gone.
OptionList Joined(std::initializer_list<OptionList> lists) {
    OptionList joined;
    for (const OptionList& list : lists) {
        joined.insert(joined.end(), list.begin(), list.end());
    }
    return joined;
}

// The values of a row follow the field order of CommandSpec: name, verb, usage, brief, summary,
// options, details, examples. Row order is the order of the top help and of the names in a
// refusal. Later lines of a usage are indented by hand to where its first line starts: "Usage:
// zel-fwupdate update " is 27 characters, so update uses 27 spaces and plan, two letters shorter,
// 25. An option written without a text keeps a null pointer, and the help then takes the option's
// general description.
std::vector<CommandSpec> CommandRows() {
    // Options several commands take alike, in the order their helps list them.
    const OptionList serial = {{"serial"}, {"baud"}, {"line"}, {"flow"}};
    // Goes into every row but functions, which talks to no device. The serial list above is also
    // left out of plan, because a manifest cannot be combined with a serial line.
    const OptionList traces = {{"trace"}, {"trace-mask"}, {"debug-trace"}};
    // Shared by update and plan. --manifest itself is not in the list because update words it
    // differently. ReadManifestOptions refuses each of these without --manifest, so an option
    // added here needs an entry in its list as well.
    const OptionList manifest_rules = {
        {"allow-downgrade"},     {"force"},       {"trusted-keys"},       {"signature"},
        {"signatures-required"}, {"trust-state"}, {"allow-older-release"}};
    // What a row leaves out is refused for that command. plan has no --dry-run because it is a dry
    // run by nature, set has no --json while get has, and "functions --host X" fails because that
    // row takes only --xml. A row without details gives an empty string, not null: CommandHelp
    // reads its first character to decide whether to print that part.
    return {
        {"update", CliVerb::kUpdate,
         "(--host HOST[:PORT]... | --hosts-file FILE |\n"
         "                           --serial DEVICE)\n"
         "                           [--bios|--arm|--dsp|--fpga FILE]... [options]",
         "load images into devices, in the order BIOS, ARM, DSP, FPGA",
         "Loads images (in the order BIOS, ARM, DSP, FPGA) into one or more devices; several devices\n"
         "run at once, each with its own connection. --reboot or --no-reboot answer the reboot\n"
         "question for every device; without them it is asked on a terminal and answered no\n"
         "otherwise.",
         Joined({{{"host",
                   "A device to update, as HOST[:PORT] (port 6666 when none is given); give it once "
                   "per device."},
                  {"hosts-file",
                   "Update every device listed in FILE, one HOST[:PORT] a line (# starts a comment)."},
                  {"port"}},
                 serial,
                 {{"bios"},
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
                  {"quiet"}},
                 traces,
                 {{"manifest",
                   "Take the images per slot and device type from the JSON manifest FILE; each device "
                   "gets only what is out of date (" ZEL_DOC_FOLDER "/manifest.md)."}},
                 manifest_rules,
                 {{"dry-run"}, {"csv", "With --manifest --dry-run: print the decisions as CSV."}}}),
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
        {"plan", CliVerb::kPlan,
         "--manifest FILE\n"
         "                         (--host HOST[:PORT]... | --hosts-file FILE) [options]",
         "show what an update with a manifest would do; nothing is written",
         "Reads every device (in parallel) and shows per device and image what an update with the\n"
         "manifest would do: update FROM -> TO, current, blocked (with the reason) or unreachable.\n"
         "Nothing is written to any device; exit 0 when nothing is blocked or unreachable, else 1;\n"
         "2 for one device under two names, as update refuses it.",
         Joined({{{"host",
                   "A device to read, as HOST[:PORT] (port 6666 when none is given); give it once per "
                   "device."},
                  {"hosts-file", "Read every device listed in FILE, one HOST[:PORT] a line."},
                  {"port"},
                  {"parallel"},
                  {"json", "Print the decisions as JSON."},
                  {"csv"}},
                 traces,
                 {{"manifest"}},
                 manifest_rules}),
         "",
         "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt --parallel 16\n"
         "  zel-fwupdate plan --manifest fleet.json --host 192.168.1.20 --json\n"
         "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt \\\n"
         "               --trusted-keys keys/ --signatures-required 2 \\\n"
         "               --signature fleet.json.anna.minisig \\\n"
         "               --signature fleet.json.ben.minisig\n"},
        {"info", CliVerb::kInfo,
         "(--host HOST[:PORT] | --hosts-file FILE |\n"
         "                         --serial DEVICE) [options]",
         "show a device's identity and versions, or a fleet's inventory",
         "Shows a device's identification, serial number and firmware versions; with --hosts-file an\n"
         "inventory of every device listed, read in parallel (exit 1 when a device was not read).",
         Joined({{{"host"},
                  {"hosts-file", "Read every device listed in FILE, one HOST[:PORT] a line: an inventory."},
                  {"port"}},
                 serial,
                 {{"parallel", "With --hosts-file: read up to N devices at once (default 4)."},
                  {"json", "Print the inventory as JSON, for one device as for many."},
                  {"csv", "With --hosts-file: print the inventory as CSV."}},
                 traces}),
         "",
         "  zel-fwupdate info --host 192.168.1.20:6666\n"
         "  zel-fwupdate info --serial /dev/ttyUSB0 --line 115200,8N1 --json\n"
         "  zel-fwupdate info --hosts-file fleet.txt --csv > inventory.csv\n"},
        {"get", CliVerb::kGet,
         "FUNCTION [NAME=VALUE...]\n"
         "                        (--host HOST[:PORT] | --serial DEVICE) [options]",
         "call a catalog function of type get",
         "Calls a catalog function of type get and prints the answer as NAME=VALUE.",
         Joined({{{"host"}, {"port"}}, serial, {{"json"}}, traces}), "",
         "  zel-fwupdate get PORT id=HTTP --host 192.168.1.20\n"},
        {"set", CliVerb::kSet,
         "FUNCTION NAME=VALUE...\n"
         "                        (--host HOST[:PORT] | --serial DEVICE) [options]",
         "call a catalog function of type set",
         "Calls a catalog function of type set with NAME=VALUE parameters.",
         Joined({{{"host"}, {"port"}}, serial, traces}), "",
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
}

}  // namespace

// Gives a reference to the one shared table; callers read it and do not own it.
const std::vector<CommandSpec>& Commands() {
    // A local static is built at the first call, once even if several threads arrive together, and
    // so does not depend on the order in which the globals of different source files are set up.
    static const std::vector<CommandSpec> commands = CommandRows();
    return commands;
}

// The name must match exactly, with upper and lower case distinct: "Update" or "upd" finds
// nothing. "help" is no row either, so it gives null here and is handled by the parser before the
// command is looked up.
const CommandSpec* FindCommand(const QString& name) {
    // The loop variable has to stay a reference. The address returned is that of the element in
    // the static table; with a copy it would point to a local that ends with the loop.
    for (const CommandSpec& spec : Commands()) {
        if (name == spec.name) {
            return &spec;
        }
    }
    // Callers must test for null: ParseArguments turns it into the top help or an unknown-command
    // refusal, depending on where the name came from.
    return nullptr;
}
