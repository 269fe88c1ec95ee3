/*
 * Holds the command line options as QCommandLineOption members, each built in place with its name,
 * its help text and, where it takes a value, the word shown for that value. No parsed values are
 * stored here: a QCommandLineParser keeps those, and reading code hands the same member back to
 * the parser to ask for its value, as OptionReader does. All() gives out pointers to the members
 * so that the whole set can be walked. A new option therefore needs two entries, the member and
 * its place in All().
 */
#pragma once

#include <QCommandLineOption>

#include <vector>

// Every option of the program with its general wording; a command may word one its own way
// (CommandTable.h).
struct Options {
    // Names are written without dashes, because QCommandLineOption rejects a name that starts with
    // one. The third argument makes an option take a value; an option without it is a plain
    // switch, to be asked for with isSet(). OptionReader::Number puts "--" before the first name
    // in its messages.
    QCommandLineOption host{"host", "The device, as HOST[:PORT] (port 6666 when none is given).",
                            "HOST[:PORT]"};
    QCommandLineOption hostsFile{"hosts-file", "Every device listed in FILE, one HOST[:PORT] a line.",
                                 "FILE"};
    QCommandLineOption serial{"serial", "Update (or read) the device on the serial line DEVICE.", "DEVICE"};
    // The default stands in the help text alone. No default value is passed to QCommandLineOption,
    // here or for the other options, so value() is empty when the option is absent and the reading
    // code has to supply the number, for example as the fallback of OptionReader::Number. Change
    // both together.
    QCommandLineOption baud{"baud", "Baud rate of --serial (default 9600).", "N"};
    // In 115200,8N1 the part before the comma is the rate, followed by 8 data bits, no parity and
    // 1 stop bit. The rate can thus be given here as well as with --baud.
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
    // This and --no-reboot are two switches rather than one option with a value, because giving
    // neither is a third case with its own meaning: the question is asked.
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
    // The numbers are running totals, not wave sizes. With 200 devices, 1,10%,50%,100% gives
    // totals of 1, 20, 100 and 200, so the waves hold 1, 19, 80 and 100 devices.
    QCommandLineOption waves{"waves",
                             "Roll out in waves, each starting when the one before has ended: counts or "
                             "percentages of the devices, cumulative, e.g. 1,10%,50%,100% (the rest follows "
                             "as a last wave).",
                             "LIST"};
    // N is the number of failures tolerated, so the stop comes with the one after it: with 2, the
    // third failed device ends the rollout.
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
    // With the default the waits are 5, 10, 20, 40, 80 and 160 seconds, then 300, since the next
    // doubling to 320 is above the limit.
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
    // ZEL_DOC_FOLDER must be a macro that expands to a string literal, because it is joined with
    // the literals around it at compile time. The text of --manifest relies on it in the same way.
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
    // Since this option may be repeated, its reader needs QCommandLineParser::values(); value(),
    // which OptionReader::Text uses, returns just the last one given.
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

    // The pointers lead into this object, so they are valid only while it lives, and a copy of
    // Options needs its own call. The order differs from that of the declarations (verify comes
    // before log here), so compare the two lists by name, not by position. An option left out
    // still compiles, but code that walks this list does not see it.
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
