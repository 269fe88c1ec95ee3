/*
 * Moves the parsed options into the command and checks what the option parser cannot: ranges,
 * empty file names and options that exclude or need each other. Mistakes go to the shared reader,
 * and most functions carry on after one, so a command may be half filled when reading has failed.
 * The order matters: the verb, the JSON flag and the devices must be set before the update and
 * manifest readers run, as these test them. Hosts files are opened here; image, manifest and
 * signature files are only named.
 */
#include "cli/arguments/OptionReaders.h"

#include <algorithm>

#include "cli/fleet/RetryPolicy.h"
#include "cli/request/HostAddress.h"
#include "cli/request/HostsFile.h"
#include "cli/request/SerialLine.h"
#include "uecp/core/UecpPort.h"

namespace {

// Also the upper limit of --canary.
constexpr int32_t kMaxParallel = 1024;
constexpr int32_t kMaxBaud = 4000000;
constexpr int32_t kMaxFlashTimeoutS = 86400;  // a day
constexpr int32_t kMaxVerifyTimeoutS = 86400;
constexpr int32_t kMsPerSecond = 1000;
constexpr int32_t kMaxRetries = 100;
constexpr int32_t kMaxSignaturesRequired = 64;
constexpr int32_t kWholeFleetPercent = 100;

// --manifest's signatures: which keys, files and how many signers; where accepted releases are kept.
void ReadTrustOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                      CliCommand& command) {
    command.trustedKeys = reader.Text(o.trustedKeys);
    // --signature may repeat, so its values are taken from the parser directly. RawText gives back
    // the original bytes of each name, including those that are not UTF-8.
    for (const QString& file : parser.values(o.signature)) {
        command.signatureFiles.push_back(RawText(file));
    }
    command.signaturesRequired = reader.Number(o.signaturesRequired, 1, kMaxSignaturesRequired, 1);
    command.trustStatePath = reader.Text(o.trustState);
    command.allowOlderRelease = parser.isSet(o.allowOlderRelease);
    // Tells an option that was left out, which is fine, from one given with an empty value, as an
    // unset shell variable produces with --trust-state "$UNSET".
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

// --waves, --canary, --max-failed, --retries, --retry-pause.
void ReadRolloutOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                        CliCommand& command) {
    std::string error;
    if (parser.isSet(o.canary) && parser.isSet(o.waves)) {
        reader.Fail("update: --canary N is short for --waves N,100%; give one of them");
    } else if (parser.isSet(o.canary)) {
        const int32_t canaries = reader.Number(o.canary, 1, kMaxParallel, 1);
        // The flag tells a percentage from a count. --canary 2 becomes a first wave of 2 devices
        // and a second up to 100 percent, the same as --waves 2,100%.
        command.waves = {{canaries, false}, {kWholeFleetPercent, true}};
    } else if (parser.isSet(o.waves)) {
        const auto waves = ParseWaves(reader.Text(o.waves), error);
        if (!waves) {
            reader.Fail("--waves: " + error);
        }
        // A list that could not be parsed leaves no waves; the failure reported above keeps the
        // command from running.
        command.waves = waves.value_or(std::vector<DeviceShare>{});
    }
    if (parser.isSet(o.maxFailed)) {
        command.maxFailed = ParseDeviceShare(reader.Text(o.maxFailed), error);
        if (!command.maxFailed) {
            reader.Fail("--max-failed: " + error);
        }
    }
    command.retries = reader.Number(o.retries, 0, kMaxRetries, 0);
    // The limit is kept in milliseconds and the option is in seconds, hence the division.
    command.retryPauseS =
        reader.Number(o.retryPause, 0, kMaxRetryPauseMs / kMsPerSecond, CliCommand::kDefaultRetryPauseS);
    // Also refuses --retries 0 with a pause, since no retry would ever use it.
    if (parser.isSet(o.retryPause) && command.retries == 0) {
        reader.Fail("--retry-pause: only with --retries");
    }
}

}  // namespace

void ReadDevices(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                 CliCommand& command) {
    // Used for hosts without a port of their own, from --host and from the file alike.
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
        // Compares the count before and after, so an empty file is refused even when --host has
        // already named a device: 1 before and 1 after is a failure.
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
    // Runs once both sources are read, so a device given with --host and listed in the file as
    // well is found.
    if (const std::string refusal = FindDeviceListedTwice(command.devices); !refusal.empty()) {
        reader.Fail(refusal);
    }
    // The port --port names was given, if not beside each host.
    for (DeviceAddress& address : command.devices) {
        // Stays true only if neither the host's text nor --port gave a port.
        address.defaultPort = address.defaultPort && !parser.isSet(o.port);
    }
}

// plan, update --manifest: the manifest decides per device what it gets; the slot options and a
// serial line do not mix with it.
void ReadManifestOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                         CliCommand& command) {
    command.manifestPath = reader.Text(o.manifest);
    command.allowDowngrade = parser.isSet(o.allowDowngrade);
    command.force = parser.isSet(o.force);
    // plan counts as a dry run, which is also what lets it pass the --csv check further down.
    command.dryRun = parser.isSet(o.dryRun) || command.verb == CliVerb::kPlan;
    command.csv = parser.isSet(o.csv);
    ReadTrustOptions(o, parser, reader, command);
    const std::string verb = command.verb == CliVerb::kPlan ? "plan" : "update";
    if (!parser.isSet(o.manifest)) {
        // Without a manifest these would have no effect, so each one given is refused. Update then
        // returns and goes on with the images named by its slot options, while plan cannot do
        // without a manifest.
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
    // The devices come from ReadDevices, which must have run before. --serial does not fill this
    // list.
    if (command.devices.empty()) {
        reader.Fail(verb + ": name the devices with --host or --hosts-file");
    }
    if (command.csv && !command.dryRun) {
        reader.Fail("--csv: only with plan or update --dry-run");
    }
    // Relies on the JSON flag, which ParseArguments sets before it calls this.
    if (command.csv && command.json) {
        reader.Fail(verb + ": --csv and --json exclude each other");
    }
}

// --serial and its settings: update, info, get and set reach one device on a line as they
// reach it over TCP.
void ReadSerialOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                       CliCommand& command) {
    if (parser.isSet(o.serial)) {
        command.serialDevice = reader.Text(o.serial);
    }
    // The fallback 0 lies below the allowed range of 1 to 4000000, so it can only mean that no
    // rate was given.
    command.baud = reader.Number(o.baud, 1, kMaxBaud, 0);
    for (const QCommandLineOption* setting : {&o.baud, &o.line, &o.flow}) {
        if (parser.isSet(*setting) && !parser.isSet(o.serial)) {
            reader.Fail("--" + setting->names().first().toStdString() + ": only with --serial");
        }
    }
    if (parser.isSet(o.line)) {
        command.lineSettings = reader.Text(o.line);
        // Takes the parsed settings only to check the text; the command keeps the text itself.
        // Settings such as 115200,8N1 begin with the rate, which is why --baud beside them is
        // refused.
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

void ReadUpdate(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                CliCommand& command) {
    // --host and --hosts-file fill one list and count as one source, so they can be used together.
    // Adding --serial makes 2, which is refused.
    const int sources = (command.devices.empty() ? 0 : 1) + (parser.isSet(o.serial) ? 1 : 0);
    if (sources == 0) {
        reader.Fail("update: name the devices with --host, --hosts-file or --serial");
    } else if (sources > 1) {
        reader.Fail("update: --serial cannot be combined with --host or --hosts-file");
    }
    ReadSerialOptions(o, parser, reader, command);
    // The position is the slot number used for command.images, so this order must match the
    // firmware slots; swapping two entries would file an image under the wrong one.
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
            // Set for an empty name too, so that the mistake is not also reported as a missing
            // image.
            any_image = true;
        }
    }
    if (!any_image && !parser.isSet(o.manifest)) {
        reader.Fail("update: give at least one image with --bios, --arm, --dsp or --fpga, or a --manifest");
    }
    // Called without --manifest as well, because it is what refuses options such as --force or
    // --csv in that case.
    ReadManifestOptions(o, parser, reader, command);
    if (parser.isSet(o.reboot) && parser.isSet(o.noReboot)) {
        reader.Fail("update: --reboot and --no-reboot exclude each other");
    }
    command.reboot = parser.isSet(o.reboot)     ? RebootChoice::kAlways
                     : parser.isSet(o.noReboot) ? RebootChoice::kNever
                                                : RebootChoice::kAsk;
    command.parallel = ReadParallel(o, reader);
    // 0 is allowed here, while the verify timeout below starts at 1.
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
    ReadRolloutOptions(o, parser, reader, command);
}

void ReadInventoryOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                          CliCommand& command) {
    // Lifts the rule in ParseArguments that info names exactly one device, even if the file lists
    // just one.
    command.inventory = true;
    command.csv = parser.isSet(o.csv);
    if (command.csv && command.json) {
        reader.Fail("info: --csv and --json exclude each other");
    }
    command.parallel = ReadParallel(o, reader);
}

// --trace once took no value: a value that reads as an option is that old spelling.
void ReadTraceOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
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
        reader.Fail("--trace: no file named");
    } else if (command.tracePath.front() == '-') {
        reader.Fail("--trace: \"" + command.tracePath +
                    "\" is no file name; --trace FILE writes the frames to FILE (the framework's diagnostic "
                    "trace is --debug-trace)");
    }
}

// An option that takes one value (an image, the log, the port...) given twice would silently
// give way to the last one; only --host and --signature may repeat.
void RefuseRepeatedValues(const Options& o, const QCommandLineParser& parser, OptionReader& reader) {
    for (const QCommandLineOption* option : o.All()) {
        const QStringList values = parser.values(*option);
        // Compares addresses, so All() has to point to the members of this same Options object.
        // "--arm a.bin --arm b.bin" is refused with both names in the message.
        if (option != &o.host && option != &o.signature && values.size() > 1) {
            reader.Fail("--" + option->names().first().toStdString() + " given " +
                        std::to_string(values.size()) + " times (\"" + values.join("\", \"").toStdString() +
                        "\"); give it once");
        }
    }
}

// Expects the command's name as the first element, so the list must not be empty. "get PORT
// id=HTTP" gives the function PORT and the assignment "id=HTTP", kept whole; for the other
// commands anything after the name is refused.
void ReadPositional(const QStringList& positional, OptionReader& reader, CliCommand& command) {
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
    // get may be called without values, set may not.
    if (command.verb == CliVerb::kSet && command.assignments.empty()) {
        reader.Fail("set: give the values as NAME=VALUE");
    }
}

// Shared by update, plan and the inventory, so the three keep the same range of 1 to 1024 and the
// same default.
int32_t ReadParallel(const Options& o, OptionReader& reader) {
    return reader.Number(o.parallel, 1, kMaxParallel, CliCommand::kDefaultParallel);
}
