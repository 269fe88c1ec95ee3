#include "cli/CommandLine.h"

#include <QCommandLineParser>

#include <algorithm>
#include <optional>

#include "cli/ArgumentText.h"
#include "cli/HostAddress.h"
#include "cli/HostsFile.h"
#include "cli/SerialLine.h"
#include "frontend/NumberText.h"
#include "platform/ProgramVersion.h"
#include "uecp/core/UecpPort.h"

namespace {

constexpr int32_t kMaxParallel = 1024;
constexpr int32_t kMaxBaud = 4000000;
constexpr int32_t kMaxFlashTimeoutS = 86400;  // a day
constexpr int32_t kMaxVerifyTimeoutS = 86400;
constexpr int32_t kMsPerSecond = 1000;
constexpr int32_t kMaxSignaturesRequired = 64;
constexpr const char* kProgramName = "zel-fwupdate";

const char* const kDescription =
    "Loads firmware images into QDM05 devices over UECP, from a terminal, a script or for a\n"
    "whole fleet at once, and reads or writes any function of the device catalog.\n"
    "\n"
    "Commands:\n"
    "  update     load images (in the order BIOS, ARM, DSP, FPGA) into one or more devices;\n"
    "             several devices run at once, each with its own connection\n"
    "  info       show a device's identification, serial number and firmware versions; with\n"
    "             --hosts-file an inventory of every device listed, read in parallel\n"
    "  get        call a catalog function of type get and print the answer as NAME=VALUE\n"
    "  set        call a catalog function of type set with NAME=VALUE parameters\n"
    "  functions  list the catalog; --xml FUNCTION prints one function's XML form\n"
    "  plan       with --manifest: read every device and show what each would get (update, current,\n"
    "             blocked, unreachable); nothing is written to any device\n"
    "  help COMMAND  the command's own options and examples (as zel-fwupdate COMMAND --help)\n"
    "\n"
    "Examples:\n"
    "  zel-fwupdate update --host 192.168.1.20 --arm arm.bin --dsp dsp.bin --reboot\n"
    "  zel-fwupdate update --hosts-file fleet.txt --parallel 8 --fpga fpga.bin --no-reboot --json\n"
    "  zel-fwupdate update --hosts-file fleet.txt --parallel 256 --canary 2 --arm arm.bin --no-reboot \\\n"
    "               --state fleet.state --report morning.md\n"
    "  zel-fwupdate update --serial /dev/ttyUSB0 --line 115200,8N1 --flow rts --dsp dsp.bin --no-reboot\n"
    "  zel-fwupdate update --host 192.168.1.20 --arm arm.bin --reboot --verify\n"
    "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt --parallel 16\n"
    "  zel-fwupdate update --manifest fleet.json --hosts-file fleet.txt --reboot --verify --json\n"
    "  zel-fwupdate info --host 192.168.1.20:6666\n"
    "  zel-fwupdate info --hosts-file fleet.txt --csv > inventory.csv\n"
    "  zel-fwupdate get PORT id=HTTP --host 192.168.1.20\n"
    "  zel-fwupdate set SNTP_UPDATE_INTERVALL value=60 --host 192.168.1.20\n"
    "  zel-fwupdate functions --xml ZEL_DATA\n"
    "\n"
    "A hosts file holds one HOST[:PORT] per line (an IPv4 address or a host name; devices are\n"
    "reached over IPv4); blank lines and lines starting with # are skipped. A line that is no\n"
    "HOST[:PORT] or a device listed twice stops the command before anything runs, and so\n"
    "does an option other than --host given twice.\n"
    "Every image is checked and read once before anything is sent; each device gets the same\n"
    "bytes, shown with their SHA-256. Every update job appends one line to the log file:\n"
    "--log FILE, else zel-fwupdate.log beside the program, or in ~/.local/state/zel-fwupdate/\n"
    "($XDG_STATE_HOME) when the program's folder is read-only or the one it is installed to.\n"
    "A closed output pipe (| head -1) ends the\n"
    "output, not the jobs. A device that has not reported flashing completed 15 minutes after\n"
    "its image was sent fails (\"flashing not completed within 900 s\"); --flash-timeout\n"
    "changes it.\n"
    "Firmware versions are shown one part per byte, most significant first, with the\n"
    "device's number beside (ARM=1.2.0.7 (16908295)): the device gives the number no form.\n"
    "--verify reads every device's identity and versions before its first image; after the\n"
    "reboot it waits until the device answers again (at most --verify-timeout seconds), reads\n"
    "them again and reports before -> after; a device that does not come back, never went\n"
    "away, still reads an updated image's old version or comes back with another serial\n"
    "number or device type fails. Without\n"
    "a reboot it reads the versions at once: the new firmware runs only after a reboot.\n"
    "\n"
    "Fleets: --state FILE keeps one JSON line per job result (device, serial number, slot, image\n"
    "SHA-256, outcome, time) and one per device run with its verify; run again with the same\n"
    "file and images and the devices (known by the serial number they answer with) whose last\n"
    "run succeeded as a whole are skipped (\"skipped\"), failed, unverified and interrupted ones\n"
    "run again. The file is locked for the run. No output (--log, --state, --report) may be an\n"
    "image, the hosts file or another output. --canary N updates\n"
    "the first N devices to run first and stops, the rest \"NOT RUN\", unless all of them succeeded.\n"
    "The summary ends with the counts (updated, failed, unknown, cancelled, skipped, not started)\n"
    "and durations; --report FILE writes it, with every failure and its reason, as Markdown. A\n"
    "device that was told to reboot reads \"OK, rebooted\", one whose reboot was answered no (or\n"
    "--no-reboot) \"OK, reboot pending\". The reboot question (without --reboot or --no-reboot)\n"
    "takes y (yes), n (no), a (yes to this and every later device) or q (no to all).\n"
    "Ctrl-C stops every device that is not yet writing its flash; the devices that are keep\n"
    "being polled until they report the end (at most --flash-timeout), and a second Ctrl-C\n"
    "leaves at once: such a device then reads \"unknown\" (interrupted while flashing, result\n"
    "unknown), counted apart from the failed ones.\n"
    "\n"
    "Manifests: --manifest FILE (JSON, docs/manifest.md) names per slot the image, its SHA-256,\n"
    "the version it installs, the device types it fits and the lowest version it may go over.\n"
    "Every file is checked against its SHA-256 before any device is reached. Each device is read\n"
    "first; per image it is then blocked (type not listed, a downgrade without --allow-downgrade,\n"
    "below requires_at_least), current (nothing sent; --force sends it again) or updated FROM ->\n"
    "TO. A blocked device gets nothing and fails; with --verify the version read back after the\n"
    "reboot must be the manifest's. plan and update --dry-run show the decisions (--json, --csv);\n"
    "they exit 0 when nothing is blocked or unreachable, else 1.\n"
    "Signed releases: once a trusted minisign key is configured (--trusted-keys DIR_OR_FILE, else\n"
    "the *.pub files in /etc/zel-fwupdate/trusted-keys.d/ and ~/.config/zel-fwupdate/trusted-keys.d/),\n"
    "plan and update --manifest refuse (exit 2, before any device is reached) a manifest without\n"
    "valid signatures (--signature FILE, repeatable, default MANIFEST.minisig) by\n"
    "--signatures-required distinct trusted keys (default 1), without channel, serial and\n"
    "expires, expired, or older than the highest serial of its channel this host accepted from\n"
    "its signers (kept in ~/.local/state/zel-fwupdate/accepted-releases.json, --trust-state FILE;\n"
    "--allow-older-release goes back on purpose). Without a trusted key an unsigned manifest is\n"
    "used and the first line says so. Sign with: minisign -S -m fleet.json\n"
    "\n"
    "Exit codes:\n"
    "  0    every device succeeded and every log line was written; info: every device read;\n"
    "       plan: nothing blocked or unreachable\n"
    "  1    an update, a --verify or a device call failed, or a failed canary left devices not\n"
    "       run, or --manifest blocked a device; info --hosts-file: a device was not reachable;\n"
    "       plan: a device is blocked or unreachable\n"
    "  2    bad usage or input (a refused manifest too), or a process limit (ulimit -n, ulimit -u)\n"
    "       too low for --parallel (nothing was sent)\n"
    "  3    every device succeeded (or was skipped), but a log line, a state line, the\n"
    "       report or the standard output could not be written (standard error names the file\n"
    "       and the reason); a failed device gives 1 instead\n"
    "  129  cancelled by SIGHUP, 130 by Ctrl-C (SIGINT), 143 by SIGTERM: every job not yet\n"
    "       flashing ends as cancelled, without finishing an incomplete image, and is logged;\n"
    "       a result left unknown by a second Ctrl-C gives the same code (130)";

struct Options {
    QCommandLineOption host{"host", "Device to use as HOST[:PORT]; update takes it more than once.",
                            "HOST[:PORT]"};
    QCommandLineOption hostsFile{"hosts-file", "Update (or, with info, read) every device listed in FILE.",
                                 "FILE"};
    QCommandLineOption serial{"serial", "Update the device on the serial line DEVICE.", "DEVICE"};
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
    QCommandLineOption parallel{"parallel", "Update or read up to N devices at once (default 4).", "N"};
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
                              "Update the first N devices first; go on with the rest only when all of "
                              "them succeeded.",
                              "N"};
    QCommandLineOption report{"report", "Write the run's summary as Markdown to FILE.", "FILE"};
    QCommandLineOption verify{"verify",
                              "After the update read each device's identity and versions again (after "
                              "its reboot, once it answers) and report before -> after."};
    QCommandLineOption verifyTimeout{"verify-timeout",
                                     "Fail a device that does not answer again SECONDS after its reboot "
                                     "(default 120).",
                                     "SECONDS"};
    QCommandLineOption json{"json", "Print one JSON object per event (update) or the answer as JSON."};
    QCommandLineOption csv{"csv", "info --hosts-file: print the inventory as CSV."};
    QCommandLineOption quiet{"quiet", "Print only failures and the summary."};
    QCommandLineOption trace{"trace", "Turn the framework's diagnostic trace on (standard error)."};
    QCommandLineOption xml{"xml", "Print the XML form of FUNCTION.", "FUNCTION"};
    QCommandLineOption manifest{"manifest",
                                "plan, update: the images per slot and device type, with their SHA-256 and "
                                "versions, from the JSON file FILE (see docs/manifest.md); each device gets "
                                "only what is out of date.",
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
                &trustedKeys,
                &signature,
                &signaturesRequired,
                &trustState,
                &allowOlderRelease};
    }
};

// One command: its name, what it does, the options it takes and examples. Its own help
// (zel-fwupdate COMMAND --help, zel-fwupdate help COMMAND) is made from this row.
struct CommandSpec {
    const char* name;
    CliVerb verb;
    const char* usage;  // after "zel-fwupdate NAME"
    const char* summary;
    std::vector<const char*> options;
    const char* examples;
};

const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
        {"update",
         CliVerb::kUpdate,
         "(--host HOST[:PORT]... | --hosts-file FILE | --serial DEVICE) [--bios|--arm|--dsp|--fpga FILE]... "
         "[options]",
         "Loads images (in the order BIOS, ARM, DSP, FPGA) into one or more devices; several devices run at\n"
         "once, each with its own connection. --reboot or --no-reboot answer the reboot question for\n"
         "every device; without them it is asked on a terminal (y yes, n no, a yes to all, q no to all)\n"
         "and answered no otherwise.",
         {"host",
          "hosts-file",
          "port",
          "serial",
          "baud",
          "line",
          "flow",
          "bios",
          "arm",
          "dsp",
          "fpga",
          "reboot",
          "no-reboot",
          "parallel",
          "flash-timeout",
          "verify",
          "verify-timeout",
          "log",
          "state",
          "canary",
          "report",
          "json",
          "quiet",
          "trace",
          "manifest",
          "allow-downgrade",
          "force",
          "dry-run",
          "csv",
          "trusted-keys",
          "signature",
          "signatures-required",
          "trust-state",
          "allow-older-release"},
         "  zel-fwupdate update --host 192.168.1.20 --arm arm.bin --dsp dsp.bin --reboot\n"
         "  zel-fwupdate update --hosts-file fleet.txt --parallel 8 --fpga fpga.bin --no-reboot --json\n"
         "  zel-fwupdate update --hosts-file fleet.txt --parallel 256 --canary 2 --arm arm.bin --no-reboot "
         "\\\n"
         "               --state fleet.state --report morning.md\n"
         "  zel-fwupdate update --serial /dev/ttyUSB0 --line 115200,8N1 --flow rts --dsp dsp.bin "
         "--no-reboot\n"
         "  zel-fwupdate update --host 192.168.1.20 --arm arm.bin --reboot --verify\n"
         "  zel-fwupdate update --manifest fleet.json --hosts-file fleet.txt --reboot --verify --json\n"
         "  zel-fwupdate update --manifest fleet.json --hosts-file fleet.txt --dry-run\n"},
        {"plan",
         CliVerb::kPlan,
         "--manifest FILE (--host HOST[:PORT]... | --hosts-file FILE) [options]",
         "Reads every device (in parallel) and shows per device and image what an update with the\n"
         "manifest would do: update FROM -> TO, current, blocked (with the reason) or unreachable.\n"
         "Nothing is written to any device; exit 0 when nothing is blocked or unreachable, else 1.",
         {"host", "hosts-file", "port", "parallel", "json", "csv", "trace", "manifest", "allow-downgrade",
          "force", "trusted-keys", "signature", "signatures-required", "trust-state", "allow-older-release"},
         "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt --parallel 16\n"
         "  zel-fwupdate plan --manifest fleet.json --host 192.168.1.20 --json\n"
         "  zel-fwupdate plan --manifest fleet.json --hosts-file fleet.txt --trusted-keys keys/ \\\n"
         "               --signature fleet.json.anna.minisig --signature fleet.json.ben.minisig "
         "--signatures-required 2\n"},
        {"info",
         CliVerb::kInfo,
         "(--host HOST[:PORT] | --hosts-file FILE) [options]",
         "Shows a device's identification, serial number and firmware versions; with --hosts-file an\n"
         "inventory of every device listed, read in parallel. --json prints the inventory's form for\n"
         "one device as for many.",
         {"host", "hosts-file", "port", "parallel", "json", "csv", "trace"},
         "  zel-fwupdate info --host 192.168.1.20:6666\n"
         "  zel-fwupdate info --hosts-file fleet.txt --csv > inventory.csv\n"},
        {"get",
         CliVerb::kGet,
         "FUNCTION [NAME=VALUE...] --host HOST[:PORT] [options]",
         "Calls a catalog function of type get and prints the answer as NAME=VALUE.",
         {"host", "port", "json", "trace"},
         "  zel-fwupdate get PORT id=HTTP --host 192.168.1.20\n"},
        {"set",
         CliVerb::kSet,
         "FUNCTION NAME=VALUE... --host HOST[:PORT] [options]",
         "Calls a catalog function of type set with NAME=VALUE parameters.",
         {"host", "port", "trace"},
         "  zel-fwupdate set SNTP_UPDATE_INTERVALL value=60 --host 192.168.1.20\n"},
        {"functions",
         CliVerb::kFunctions,
         "[--xml FUNCTION]",
         "Lists the catalog; --xml FUNCTION prints one function's XML form.",
         {"xml"},
         "  zel-fwupdate functions\n"
         "  zel-fwupdate functions --xml ZEL_DATA\n"},
    };
    return commands;
}

const CommandSpec* FindCommand(const QString& name) {
    for (const CommandSpec& spec : Commands()) {
        if (name == spec.name) {
            return &spec;
        }
    }
    return nullptr;
}

std::string CommandNames() {
    std::string names;
    for (const CommandSpec& spec : Commands()) {
        names += (names.empty() ? "" : ", ") + std::string(spec.name);
    }
    return names;
}

// "  --parallel N      Update or read up to N devices at once (default 4)." with the text
// wrapped into 80 columns.
std::string OptionLines(const QCommandLineOption& option) {
    constexpr size_t kTextColumn = 24;
    constexpr size_t kWidth = 79;
    std::string head = "  --" + option.names().first().toStdString();
    if (!option.valueName().isEmpty()) {
        head += " " + option.valueName().toStdString();
    }
    std::string text = head.size() + 2 > kTextColumn ? head + "\n" + std::string(kTextColumn, ' ')
                                                     : head + std::string(kTextColumn - head.size(), ' ');
    size_t column = kTextColumn;
    for (const QString& word : option.description().split(' ', Qt::SkipEmptyParts)) {
        if (column > kTextColumn && column + 1 + word.size() > kWidth) {
            text += "\n" + std::string(kTextColumn, ' ');
            column = kTextColumn;
        } else if (column > kTextColumn) {
            text += " ";
            ++column;
        }
        text += word.toStdString();
        column += static_cast<size_t>(word.size());
    }
    return text + "\n";
}

std::string CommandHelp(const CommandSpec& spec, const Options& o) {
    std::string text = "Usage: zel-fwupdate " + std::string(spec.name) + " " + spec.usage + "\n\n" +
                       spec.summary + "\n\nOptions:\n";
    for (const char* name : spec.options) {
        for (const QCommandLineOption* option : o.All()) {
            if (option->names().first() == QLatin1String(name)) {
                text += OptionLines(*option);
            }
        }
    }
    return text + "\nExamples:\n" + spec.examples +
           "\nzel-fwupdate --help tells more: hosts files, log, exit codes.\n";
}

class Reader {
public:
    Reader(const QCommandLineParser& parser, CommandLine& line) : parser_(parser), line_(line) {}

    bool Failed() const { return !line_.message.empty(); }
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
            return fallback;
        }
        const std::string text = Text(option);
        const std::optional<int32_t> value = ParseDecimalInt32(text);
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

void ReadDevices(const Options& o, const QCommandLineParser& parser, Reader& reader, CliCommand& command) {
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
    if (const std::string refusal = FindDeviceListedTwice(command.devices); !refusal.empty()) {
        reader.Fail(refusal);
    }
}

// --manifest's signatures: which keys, files and how many signers; where accepted releases are kept.
void ReadTrustOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                      CliCommand& command) {
    command.trustedKeys = reader.Text(o.trustedKeys);
    for (const QString& file : parser.values(o.signature)) {
        command.signatureFiles.push_back(RawText(file));
    }
    command.signaturesRequired = reader.Number(o.signaturesRequired, 1, kMaxSignaturesRequired, 1);
    command.trustStatePath = reader.Text(o.trustState);
    command.allowOlderRelease = parser.isSet(o.allowOlderRelease);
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
    command.dryRun = parser.isSet(o.dryRun) || command.verb == CliVerb::kPlan;
    command.csv = parser.isSet(o.csv);
    ReadTrustOptions(o, parser, reader, command);
    const std::string verb = command.verb == CliVerb::kPlan ? "plan" : "update";
    if (!parser.isSet(o.manifest)) {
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
        return;
    }
    if (command.manifestPath.empty()) {
        reader.Fail("--manifest: no file named");
    }
    for (const QCommandLineOption* option : {&o.bios, &o.arm, &o.dsp, &o.fpga, &o.serial}) {
        if (parser.isSet(*option)) {
            reader.Fail("--" + option->names().first().toStdString() +
                        " cannot be combined with --manifest: the manifest names the images, the devices "
                        "come from --host or --hosts-file");
        }
    }
    if (command.devices.empty()) {
        reader.Fail(verb + ": name the devices with --host or --hosts-file");
    }
    if (command.csv && !command.dryRun) {
        reader.Fail("--csv: only with plan or update --dry-run");
    }
    if (command.csv && command.json) {
        reader.Fail(verb + ": --csv and --json exclude each other");
    }
}

void ReadUpdate(const Options& o, const QCommandLineParser& parser, Reader& reader, CliCommand& command) {
    const int sources = (command.devices.empty() ? 0 : 1) + (parser.isSet(o.serial) ? 1 : 0);
    if (sources == 0) {
        reader.Fail("update: name the devices with --host, --hosts-file or --serial");
    } else if (sources > 1) {
        reader.Fail("update: --serial cannot be combined with --host or --hosts-file");
    }
    if (parser.isSet(o.serial)) {
        command.serialDevice = reader.Text(o.serial);
    }
    command.baud = reader.Number(o.baud, 1, kMaxBaud, 0);
    for (const QCommandLineOption* setting : {&o.baud, &o.line, &o.flow}) {
        if (parser.isSet(*setting) && !parser.isSet(o.serial)) {
            reader.Fail("--" + setting->names().first().toStdString() + ": only with --serial");
        }
    }
    if (parser.isSet(o.line)) {
        command.lineSettings = reader.Text(o.line);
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
    if (!any_image && !parser.isSet(o.manifest)) {
        reader.Fail("update: give at least one image with --bios, --arm, --dsp or --fpga, or a --manifest");
    }
    ReadManifestOptions(o, parser, reader, command);
    if (parser.isSet(o.reboot) && parser.isSet(o.noReboot)) {
        reader.Fail("update: --reboot and --no-reboot exclude each other");
    }
    command.reboot = parser.isSet(o.reboot)     ? RebootChoice::kAlways
                     : parser.isSet(o.noReboot) ? RebootChoice::kNever
                                                : RebootChoice::kAsk;
    command.parallel = reader.Number(o.parallel, 1, kMaxParallel, CliCommand::kDefaultParallel);
    command.flashTimeoutS =
        reader.Number(o.flashTimeout, 0, kMaxFlashTimeoutS, CliCommand::kDefaultFlashTimeoutS);
    command.verify = parser.isSet(o.verify);
    command.verifyTimeoutS =
        reader.Number(o.verifyTimeout, 1, kMaxVerifyTimeoutS, CliCommand::kDefaultVerifyTimeoutS);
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
    for (const QCommandLineOption* named : {&o.state, &o.report}) {
        if (parser.isSet(*named) && reader.Text(*named).empty()) {
            reader.Fail("--" + named->names().first().toStdString() + ": no file named");
        }
    }
    command.canary = reader.Number(o.canary, 1, kMaxParallel, 0);
}

void ReadInventoryOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                          CliCommand& command) {
    command.inventory = true;
    command.csv = parser.isSet(o.csv);
    if (command.csv && command.json) {
        reader.Fail("info: --csv and --json exclude each other");
    }
    command.parallel = reader.Number(o.parallel, 1, kMaxParallel, CliCommand::kDefaultParallel);
}

// An option that takes one value (an image, the log, the port...) given twice would silently
// give way to the last one; only --host and --signature may repeat.
void RefuseRepeatedValues(const Options& o, const QCommandLineParser& parser, Reader& reader) {
    for (const QCommandLineOption* option : o.All()) {
        const QStringList values = parser.values(*option);
        if (option != &o.host && option != &o.signature && values.size() > 1) {
            reader.Fail("--" + option->names().first().toStdString() + " given " +
                        std::to_string(values.size()) + " times (\"" + values.join("\", \"").toStdString() +
                        "\"); give it once");
        }
    }
}

void ReadPositional(const QStringList& positional, Reader& reader, CliCommand& command) {
    const bool takes_function = command.verb == CliVerb::kGet || command.verb == CliVerb::kSet;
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
    if (command.verb == CliVerb::kSet && command.assignments.empty()) {
        reader.Fail("set: give the values as NAME=VALUE");
    }
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    const Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Our own, so that Qt's --help-all (options of a GUI application) is not offered.
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    const QCommandLineOption version("version", "Show the program's version and build type.");
    parser.addOption(version);
    for (const QCommandLineOption* option : o.All()) {
        parser.addOption(*option);
    }
    parser.addPositionalArgument("command", QString::fromStdString(CommandNames() + ", or help COMMAND."));
    parser.addPositionalArgument("arguments", "get, set: FUNCTION [NAME=VALUE ...]",
                                 "[FUNCTION NAME=VALUE ...]");

    // The command named first, for its own help and for the hint after a mistake.
    const CommandSpec* spec = nullptr;
    for (qsizetype i = 1; i < arguments.size() && spec == nullptr; ++i) {
        spec = FindCommand(arguments.at(i));
    }
    const std::string see = std::string("see ") + kProgramName +
                            (spec != nullptr ? std::string(" ") + spec->name : "") + " --help";
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        line.message = unknown.isEmpty()
                           ? parser.errorText().toStdString() + " " + see
                           : "unknown option " + std::string(unknown.first().size() == 1 ? "-" : "--") +
                                 unknown.first().toStdString() + "; " + see;
        return line;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(help) || (!positional.isEmpty() && positional.first() == "help")) {
        const QString asked = parser.isSet(help) ? QString() : positional.value(1);
        const CommandSpec* about = asked.isEmpty() ? spec : FindCommand(asked);
        if (about == nullptr && !asked.isEmpty()) {
            line.message =
                "help: unknown command \"" + asked.toStdString() + "\"; the commands are " + CommandNames();
            return line;
        }
        line.outcome = CommandLine::Outcome::kHelp;
        // Without an application object the parser cannot know the program's name.
        line.message = about != nullptr
                           ? CommandHelp(*about, o)
                           : parser.helpText().replace("<executable_name>", kProgramName).toStdString();
        return line;
    }
    if (parser.isSet(version)) {
        line.outcome = CommandLine::Outcome::kHelp;
        line.message = platform::VersionText(kProgramName) + "\n";
        return line;
    }
    if (positional.isEmpty()) {
        line.message = "name a command: " + CommandNames() + "; " + see;
        return line;
    }
    spec = FindCommand(positional.first());
    if (spec == nullptr) {
        line.message = "unknown command \"" + positional.first().toStdString() + "\"; " + see;
        return line;
    }
    CliCommand& command = line.command;
    command.verb = spec->verb;

    Reader reader(parser, line);
    for (const QString& name : parser.optionNames()) {
        if (std::none_of(spec->options.begin(), spec->options.end(),
                         [&name](const char* allowed) { return name == QLatin1String(allowed); })) {
            reader.Fail("--" + name.toStdString() + " is no option of " + positional.first().toStdString());
        }
    }
    RefuseRepeatedValues(o, parser, reader);
    ReadPositional(positional, reader, command);
    command.json = parser.isSet(o.json);
    command.trace = parser.isSet(o.trace);
    command.xmlFunction = reader.Text(o.xml);
    if (command.verb != CliVerb::kFunctions && !reader.Failed()) {
        ReadDevices(o, parser, reader, command);
    }
    if (command.verb == CliVerb::kUpdate) {
        ReadUpdate(o, parser, reader, command);
    } else if (command.verb == CliVerb::kPlan) {
        command.parallel = reader.Number(o.parallel, 1, kMaxParallel, CliCommand::kDefaultParallel);
        ReadManifestOptions(o, parser, reader, command);
    } else if (command.verb == CliVerb::kInfo && parser.isSet(o.hostsFile)) {
        ReadInventoryOptions(o, parser, reader, command);
    } else if (parser.isSet(o.csv) || parser.isSet(o.parallel)) {
        reader.Fail(positional.first().toStdString() + ": --csv and --parallel only with --hosts-file");
    }
    if (command.verb != CliVerb::kFunctions && command.verb != CliVerb::kUpdate &&
        command.verb != CliVerb::kPlan && !command.inventory && command.devices.size() != 1 &&
        !reader.Failed()) {
        reader.Fail(positional.first().toStdString() + ": name one device with --host HOST[:PORT]");
    }
    if (!reader.Failed()) {
        line.outcome = CommandLine::Outcome::kRun;
    }
    return line;
}

FwSettings JobSettings(const CliCommand& command) {
    FwSettings settings;
    settings.flash_timeout_ms = command.flashTimeoutS * kMsPerSecond;
    return settings;
}
