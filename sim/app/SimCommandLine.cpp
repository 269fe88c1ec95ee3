/*
 * Turns the argument list into a SimCommandLine: the settings to serve, a help or version text, or
 * an error message. QCommandLineParser splits the arguments first; a parse error, help or version
 * ends the work there. After that the Read functions each copy a group of options into their part
 * of ServerOptions. They share one Reader, which keeps only the first error, so reading runs on to
 * the end and the outcome is settled once. The order of the calls therefore decides which of
 * several mistakes the user is told about.
 */
#include "sim/app/SimCommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramVersion.h"
#include "sim/OptionText.h"
#include "sim/app/SimFreedomOptions.h"
#include "sim/app/SimOptionReader.h"
#include "sim/app/SimOptionTable.h"
#include "sim/app/TraceFile.h"

namespace {

using simcli::Options;
using simcli::Reader;

constexpr int64_t kMaxDevices = 1024;
// One hour. It fits easily in 31 bits, so the casts of millisecond values to int32_t lose nothing.
constexpr int64_t kMaxMs = 3600000;
constexpr int kMaxSerialChars = 31;  // data item 20 carries up to 31 bytes
constexpr std::string_view kSerialPty = "pty";

// An option that is absent leaves its field at the value device came with: Number then returns
// nothing and value_or hands the old value back.
void ReadDeviceOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                       sim::DeviceOptions& device) {
    if (parser.isSet(o.serial_no)) {
        const QString text = parser.value(o.serial_no);
        // Stricter than the texts among the freedoms: an empty text and a space (0x20) are
        // refused, so "A1" passes and "A 1" does not.
        bool printable = !text.isEmpty() && text.size() <= kMaxSerialChars;
        for (const QChar c : text) {
            printable = printable && c.unicode() > 0x20 && c.unicode() < 0x7F;
        }
        reader.Fail(o.serial_no, printable,
                    "'" + text.toStdString() + "' must be 1 to 31 printable ASCII characters");
        // Stored even when the check failed. The error kept in reader turns the outcome into
        // kError, and the settings do not count then.
        device.serial_no = text.toStdString();
    }
    device.flash_ms = static_cast<int32_t>(reader.Number(o.flash_ms, 0, kMaxMs).value_or(device.flash_ms));
    device.erase_ms = static_cast<int32_t>(reader.Number(o.erase_ms, 0, kMaxMs).value_or(device.erase_ms));
    device.reboot_ms = static_cast<int32_t>(reader.Number(o.reboot_ms, 0, kMaxMs).value_or(device.reboot_ms));
    if (parser.isSet(o.out_dir)) {
        const QString dir = parser.value(o.out_dir);
        // mkpath also creates missing parent folders and succeeds when the folder is already
        // there, so this fails only for a path that cannot be made.
        reader.Fail(o.out_dir, QDir().mkpath(dir), "cannot create the folder '" + dir.toStdString() + "'");
        device.out_dir = dir.toStdString();
    }
}

// Values are appended in the order given, which matters where a later setting overrides an earlier
// one, as for --device-type. A value that does not parse is left out and reported.
void ReadFleetMix(const Options& o, const QCommandLineParser& parser, Reader& reader, sim::FleetMix& mix) {
    simcli::ReadEach(o.device_type, parser, reader, &sim::ParseDeviceTypeSetting, mix.types);
    simcli::ReadEach(o.fw_version, parser, reader, &sim::ParseVersionSetting, mix.versions);
    simcli::ReadEach(o.fail, parser, reader, &sim::ParseFailureSetting, mix.failures);
}

// A count of 0 stands for a fault that was not asked for. The ranges of the counts start at 1, so
// --drop-every 0 is an error and not a way to switch the fault off.
void ReadFaults(const Options& o, const QCommandLineParser& parser, Reader& reader,
                sim::FaultOptions& faults) {
    constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
    simcli::ReadEach(o.nack, parser, reader, &sim::ParseNackFault, faults.nacks);
    faults.drop_every = static_cast<int32_t>(reader.Number(o.drop_every, 1, kMaxCount).value_or(0));
    faults.answer_before_ack = parser.isSet(o.answer_before_ack);
    faults.corrupt_crc_every =
        static_cast<int32_t>(reader.Number(o.corrupt_crc_every, 1, kMaxCount).value_or(0));
    simcli::ReadOptional(o.device_error, parser, reader, &sim::ParseDeviceErrorFault, faults.device_error);
    faults.never_complete = parser.isSet(o.never_complete);
    faults.never_back = parser.isSet(o.never_back);
    if (parser.isSet(o.lie)) {
        std::string error;
        const std::optional<sim::Lie> lie = sim::ParseLie(reader.Text(o.lie), error);
        reader.Fail(o.lie, lie.has_value(), error);
        faults.lie = lie.value_or(sim::Lie::kNone);
    }
    faults.disconnect_after_chunks =
        static_cast<int32_t>(reader.Number(o.disconnect_after_chunks, 1, kMaxCount).value_or(0));
    faults.drop_connections =
        static_cast<int32_t>(reader.Number(o.drop_connections, 1, kMaxCount).value_or(0));
    simcli::ReadOptional(o.swap_after, parser, reader, &sim::ParseSwapFault, faults.swap);
    // Unlike the counts, a delay may be given as 0, which equals leaving the option out.
    faults.ack_delay_ms = static_cast<int32_t>(reader.Number(o.ack_delay_ms, 0, kMaxMs).value_or(0));
    faults.stale_last_ack = parser.isSet(o.stale_last_ack);
    faults.answer_other_item = parser.isSet(o.answer_other_item);
}

void ReadReplay(const Options& o, const QCommandLineParser& parser, Reader& reader,
                sim::ServerOptions& server) {
    if (!parser.isSet(o.replay)) {
        return;
    }
    std::vector<sim::TraceLine> lines;
    std::string error;
    // Lines are grouped only after a good read. A trace that reads well but yields no device is an
    // error as well, so a given --replay cannot end up silently replaying nothing.
    const bool read = sim::ReadTraceFile(reader.Text(o.replay), lines, error);
    reader.Fail(o.replay, read, error);
    if (read) {
        server.replay = sim::GroupTrace(lines);
        reader.Fail(o.replay, !server.replay.empty(),
                    reader.Text(o.replay) + " holds no request sent to a device: nothing to replay");
    }
}

}  // namespace

// The first element of arguments must be the program's name, which the parser skips. Callers must
// look at outcome before using server, which may be partly filled when it is kError.
SimCommandLine ParseSimCommandLine(const QStringList& arguments) {
    const Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulates QDM05 devices that speak UECP on TCP (and a serial line): they acknowledge and answer\n"
        "catalog functions, take firmware images through data items 2000002/2000007/2000004, report\n"
        "their status record (2000003), reboot on message 101, and can inject faults on request.\n"
        "The first lines printed name the listen addresses (and the pseudo-terminal).\n"
        "\n"
        "Firmware versions (FW_VERSION) start at ARM 1.2.0.3, DSP 1.0.0.7, MIB 1.0.0.1, BIOS 1.0.0.2 and\n"
        "FPGA 1.0.0.4 (one part per byte: ARM reads 16908291). An image that completes flashing\n"
        "raises its version by exactly 1, reported from the next reboot on (the new image runs\n"
        "then). A rebooting device refuses connections for --reboot-ms, or for good with --never-back.\n"
        "A mixed fleet: --device-type odd:1286 makes every other device of --devices N type 1286,\n"
        "--fw-version 0-3:ARM=1.2.0.4 starts devices 0 to 3 with that ARM version; --fail 5:never-back\n"
        "--fail 7-8:refuse=2 makes device 5 stay away after its reboot and devices 7 and 8 reset their\n"
        "first two connections.\n"
        "Freedoms the protocol leaves to a device (its identity texts and words, device type, firmware\n"
        "versions and uptime at start; its frame counter, frame address, wildcard CRC, the byte after a\n"
        "refusal, delays within the read time-out, a byte stream cut into pieces; the status record's\n"
        "free words, total, states after the finish item and flash progress; an unacknowledged reboot)\n"
        "never stop a sound updater. --freedoms random --seed N draws every one of them for each device\n"
        "and prints, after the listen lines, one line per device with the options that replay it:\n"
        "\"freedoms from seed N, device I: OPTIONS\".");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version("version", "Show the program's version and build type.");
    parser.addOption(version);
    parser.addOptions(simcli::AllOptions(o));

    SimCommandLine line;
    // parse, unlike process, neither prints nor exits, so the caller decides what to do with the
    // message.
    if (!parser.parse(arguments)) {
        line.outcome = SimCommandLine::Outcome::kError;
        line.message = parser.errorText();
        return line;
    }
    // Comes before any value is checked: --help together with --devices 0 shows the help and no
    // error.
    if (parser.isSet(help)) {
        line.outcome = SimCommandLine::Outcome::kHelp;
        line.message = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.outcome = SimCommandLine::Outcome::kHelp;
        line.message = QString::fromStdString(platform::VersionText("qdm05-sim") + "\n");
        return line;
    }

    // Built after parse because it reads its values from the parser, which it holds by reference.
    Reader reader(parser);
    if (!parser.positionalArguments().isEmpty()) {
        reader.Fail("unexpected argument '" + parser.positionalArguments().first() + "'");
    }
    sim::ServerOptions& server = line.server;
    if (parser.isSet(o.listen)) {
        std::string error;
        const std::optional<sim::ListenAddress> address =
            sim::ParseListenAddress(reader.Text(o.listen), error);
        reader.Fail(o.listen, address.has_value(), error);
        if (address) {
            // A host that is no address literal, such as localhost, gives a null QHostAddress and
            // passes. Only a literal of another protocol, such as ::1, is turned down.
            const QHostAddress literal(QString::fromStdString(address->host));
            reader.Fail(o.listen, literal.isNull() || literal.protocol() == QAbstractSocket::IPv4Protocol,
                        "'" + address->host + "' is not an IPv4 address");
            server.host = address->host;
            server.port = address->port;
        }
    }
    server.devices = static_cast<int32_t>(reader.Number(o.devices, 1, kMaxDevices).value_or(1));
    if (parser.isSet(o.serial)) {
        reader.Fail(o.serial, reader.Text(o.serial) == kSerialPty, "the only serial line offered is 'pty'");
        server.serial_pty = true;
    }
    ReadDeviceOptions(o, parser, reader, server.device);
    ReadFleetMix(o, parser, reader, server.mix);
    ReadFaults(o, parser, reader, server.device.faults);
    simcli::ReadFreedoms(o, parser, reader, server.device);
    ReadReplay(o, parser, reader, server);
    // Has to see the same parsed options as the calls above, since it refuses those that a random
    // draw sets itself.
    simcli::ReadRandomFreedoms(o, parser, reader, server);
    line.journal_path = parser.value(o.journal);
    if (reader.Failed()) {
        line.outcome = SimCommandLine::Outcome::kError;
        line.message = reader.Error();
    }
    return line;
}
