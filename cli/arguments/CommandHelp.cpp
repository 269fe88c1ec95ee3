/*
 * Builds the help texts from the command table and the option table, so what a command accepts and
 * what its help shows come from the same row. The top help joins fixed text with one generated
 * line per command. A command's own help refills its prose, then looks up each option of its row
 * to get the value name and the general description. Nothing is printed here: the functions return
 * strings.
 */
#include "cli/arguments/CommandHelp.h"

#include <algorithm>

#include "cli/output/TextTable.h"

namespace {

// "  update     load images into ...": each command's line in the top help.
std::string CommandLines() {
    constexpr size_t kNameColumn = 11;
    std::string lines;
    for (const CommandSpec& spec : Commands()) {
        std::string name = spec.name;
        // Pads to 11 characters but keeps at least one space after a longer name. "update" gets
        // five spaces, so its text starts at column 13 after the two leading ones; an 11-letter
        // name would grow to 12.
        name.resize(std::max(name.size() + 1, kNameColumn), ' ');
        lines += "  " + name + spec.brief + "\n";
    }
    return lines;
}

// "  --parallel N      Update or read up to N devices at once (default 4)." with the text
// wrapped into 80 columns.
std::string OptionLines(const QCommandLineOption& option, const QString& description) {
    constexpr size_t kTextColumn = 24;
    std::string head = "  --" + option.names().first().toStdString();
    if (!option.valueName().isEmpty()) {
        head += " " + option.valueName().toStdString();
    }
    // Keeps at least two spaces between option and text. "  --parallel N" is 14 characters and
    // gets 10 spaces; a head of 23 or more, such as "  --signatures-required", stands on its own
    // line with the text below it at column 24.
    const std::string text = head.size() + 2 > kTextColumn
                                 ? head + "\n" + std::string(kTextColumn, ' ')
                                 : head + std::string(kTextColumn - head.size(), ' ');
    return text + WrappedWords(description.toStdString(), kTextColumn, kTextColumn) + "\n";
}

// Paragraphs (apart by a blank line) with their words refilled into 79 columns.
std::string Refilled(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // Without a further blank line find gives npos, which min turns into the end of the text;
        // at then passes the size and the loop ends. Empty text gives an empty result.
        const size_t end = std::min(text.find("\n\n", at), text.size());
        out += (out.empty() ? "" : "\n\n") + WrappedWords(std::string_view(text).substr(at, end - at), 0, 0);
        at = end + 2;
    }
    return out;
}

}  // namespace

std::string OverviewText() {
    // Only the command lines follow the table. The rest is fixed text, with "help CMD" padded by
    // hand to the same column 13, and has to be edited when exit codes or defaults change.
    // ZEL_DOC_FOLDER must be a string literal, as it is joined with its neighbours at compile
    // time.
    return "Usage: zel-fwupdate COMMAND [options]\n"
           "\n"
           "Loads firmware images into QDM05 devices over UECP, from a terminal, a script\n"
           "or for a whole fleet at once, and reads or writes any function of the device\n"
           "catalog.\n"
           "\n"
           "Commands:\n" +
           CommandLines() +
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

std::string CommandNames() {
    std::string names;
    for (const CommandSpec& spec : Commands()) {
        names += (names.empty() ? "" : ", ") + std::string(spec.name);
    }
    return names;
}

std::string CommandHelp(const CommandSpec& spec, const Options& o) {
    std::string text = "Usage: zel-fwupdate " + std::string(spec.name) + " " + spec.usage + "\n\n" +
                       Refilled(spec.summary) + "\n\nOptions:\n";
    // The row decides the order of the options. A row name that matches no option's first name
    // prints nothing, so the spelling in both tables has to agree.
    for (const OptionUse& use : spec.options) {
        for (const QCommandLineOption* option : o.All()) {
            if (option->names().first() == QLatin1String(use.name)) {
                text += OptionLines(*option, use.text != nullptr ? QString(use.text) : option->description());
            }
        }
    }
    // Added by hand because the rows do not list --help; its text is padded to column 24 like the
    // others.
    text += "  -h, --help            Show this help.\n";
    if (*spec.details != '\0') {
        text += "\n" + Refilled(spec.details) + "\n";
    }
    return text + "\nExamples:\n" + spec.examples + "\nEverything in detail: man zel-fwupdate\n";
}
