/*
 * Turns the argument list into a command to run, a text to print or a refusal. One parser knows
 * the options of all commands; the options given are then checked against the row of the command
 * named. Help and version are answered before a command is demanded. After that the readers fill
 * the command and report mistakes to a shared reader. The outcome starts as an error and becomes a
 * run only at the end, when nothing has failed.
 */
#include "cli/arguments/CommandLine.h"

#include <QCommandLineParser>

#include <algorithm>

#include "cli/arguments/CommandHelp.h"
#include "cli/arguments/OptionReaders.h"
#include "platform/ProgramVersion.h"

namespace {

constexpr const char* kProgramName = "zel-fwupdate";

CommandLine ParseArguments(const QStringList& arguments) {
    CommandLine line;
    const Options o;
    QCommandLineParser parser;
    // Makes -json mean --json instead of the single letters j, s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Our own, so that Qt's --help-all (options of a GUI application) is not offered.
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    const QCommandLineOption version("version", "Show the program's version and build type.");
    parser.addOption(version);
    for (const QCommandLineOption* option : o.All()) {
        parser.addOption(*option);
    }

    // The command named first, for its own help and for the hint after a mistake.
    const CommandSpec* spec = nullptr;
    // Starts at 1 to skip the program's name. It searches the raw arguments because the hint is
    // needed even when parsing fails; the command that runs is looked up again below from the
    // first positional argument.
    for (qsizetype i = 1; i < arguments.size() && spec == nullptr; ++i) {
        spec = FindCommand(arguments.at(i));
    }
    line.help =
        std::string(kProgramName) + (spec != nullptr ? std::string(" ") + spec->name : "") + " --help";
    const std::string see = "see " + line.help;
    // parse() reports a failure to the caller, where process() would print and exit by itself.
    // With no unknown option, as when a value is missing, Qt's own text is used, less its full
    // stop so that the hint can follow the semicolon.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        line.message =
            unknown.isEmpty()
                ? parser.errorText().chopped(parser.errorText().endsWith('.') ? 1 : 0).toStdString() + "; " +
                      see
                : "unknown option " + std::string(unknown.first().size() == 1 ? "-" : "--") +
                      unknown.first().toStdString() + "; " + see;
        return line;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(help) || (!positional.isEmpty() && positional.first() == "help")) {
        // "update --help" leaves this empty and uses the command found above. "help update" takes
        // the second positional argument; for "help" alone value(1) gives an empty string, no
        // command was found, and the top help is shown.
        const QString asked = parser.isSet(help) ? QString() : positional.value(1);
        const CommandSpec* about = asked.isEmpty() ? spec : FindCommand(asked);
        if (about == nullptr && !asked.isEmpty()) {
            line.message =
                "help: unknown command \"" + asked.toStdString() + "\"; the commands are " + CommandNames();
            return line;
        }
        line.outcome = CommandLine::Outcome::kHelp;
        // Without an application object the parser cannot know the program's name.
        line.message = about != nullptr ? CommandHelp(*about, o) : OverviewText();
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

    OptionReader reader(parser, line);
    // The parser accepted these because it knows every command's options. The row narrows them:
    // "get --reboot" is refused here. --help and --version never arrive, as they have returned
    // above.
    for (const QString& name : parser.optionNames()) {
        if (std::none_of(spec->options.begin(), spec->options.end(),
                         [&name](const OptionUse& allowed) { return name == QLatin1String(allowed.name); })) {
            reader.Fail("--" + name.toStdString() + " is no option of " + positional.first().toStdString());
        }
    }
    RefuseRepeatedValues(o, parser, reader);
    ReadTraceOptions(o, parser, reader, command);  // first: its old spelling leaves a stray argument
    ReadPositional(positional, reader, command);
    command.json = parser.isSet(o.json);
    command.debugTrace = parser.isSet(o.debugTrace);
    command.xmlFunction = reader.Text(o.xml);
    // The catalog listing needs no device. After an earlier mistake the hosts file is not opened
    // at all.
    if (command.verb != CliVerb::kFunctions && !reader.Failed()) {
        ReadDevices(o, parser, reader, command);
    }
    // The devices must have been read by now, since these readers test whether the list is empty.
    // For update the mix of --serial and hosts is refused in ReadUpdate; for info, get and set it
    // is refused below.
    if (command.verb == CliVerb::kUpdate) {
        ReadUpdate(o, parser, reader, command);
    } else if (command.verb == CliVerb::kPlan) {
        command.parallel = ReadParallel(o, reader);
        ReadManifestOptions(o, parser, reader, command);
    } else if (command.verb != CliVerb::kFunctions) {
        ReadSerialOptions(o, parser, reader, command);
        if (parser.isSet(o.serial) && !command.devices.empty()) {
            reader.Fail(positional.first().toStdString() +
                        ": --serial cannot be combined with --host or --hosts-file");
        }
    }
    if (command.verb == CliVerb::kInfo && parser.isSet(o.hostsFile)) {
        ReadInventoryOptions(o, parser, reader, command);
    } else if (command.verb != CliVerb::kUpdate && command.verb != CliVerb::kPlan &&
               (parser.isSet(o.csv) || parser.isSet(o.parallel))) {
        reader.Fail(positional.first().toStdString() + ": --csv and --parallel only with --hosts-file");
    }
    // A serial line counts as one device. "info --host A --host B" gives 2 and "get PORT" without
    // a device gives 0, and both are refused; an inventory may have any number. The check is
    // skipped after a failure, because the list may then be incomplete.
    const size_t named = command.devices.size() + (command.serialDevice.empty() ? 0 : 1);
    if (command.verb != CliVerb::kFunctions && command.verb != CliVerb::kUpdate &&
        command.verb != CliVerb::kPlan && !command.inventory && named != 1 && !reader.Failed()) {
        reader.Fail(positional.first().toStdString() +
                    ": name one device with --host HOST[:PORT] or --serial DEVICE");
    }
    if (!reader.Failed()) {
        line.outcome = CommandLine::Outcome::kRun;
    }
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line = ParseArguments(arguments);
    // Every refusal ends by naming the help of the command it refused.
    if (line.outcome == CommandLine::Outcome::kError && line.message.find(" --help") == std::string::npos) {
        line.message += "; see " + line.help;
    }
    return line;
}
