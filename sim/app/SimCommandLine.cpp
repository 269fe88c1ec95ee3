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
#include "sim/RandomFreedoms.h"
#include "sim/app/TraceFile.h"

namespace {

constexpr int64_t kMaxDevices = 1024;
constexpr int64_t kMaxMs = 3600000;
constexpr int kMaxSerialChars = 31;  // data item 20 carries up to 31 bytes
constexpr std::string_view kSerialPty = "pty";

struct Options {
    QCommandLineOption listen{"listen",
                              "Listen on HOST:PORT only (default 127.0.0.1:6666; port 0 picks a free port).",
                              "HOST:PORT"};
    QCommandLineOption devices{"devices", "Simulate N devices on consecutive ports (default 1).", "N"};
    QCommandLineOption serial{"serial", "Also serve device 0 on a new pseudo-terminal ('pty').", "pty"};
    QCommandLineOption serial_no{
        "serial-no", "Serial number of device 0; further devices count it up (default 005.000001).", "TEXT"};
    QCommandLineOption device_type{
        "device-type",
        "Device type (COMMON_INFO.device_type, default 1285) of every device, or with "
        "DEVICES (N, N-M, odd, even) of those; may be repeated, the last one wins.",
        "[DEVICES:]TYPE"};
    QCommandLineOption fw_version{
        "fw-version",
        "Starting firmware version of IMAGE (ARM, DSP, MIB, BIOS, FPGA) as A.B.C.D or "
        "the device's number, for every device or DEVICES; may be repeated.",
        "[DEVICES:]IMAGE=VERSION"};
    QCommandLineOption flash_ms{"flash-ms", "Time to write an image into flash (default 3000).", "MS"};
    QCommandLineOption erase_ms{"erase-ms", "Time to erase the FPGA chip before writing it (default 1000).",
                                "MS"};
    QCommandLineOption reboot_ms{"reboot-ms", "Time a rebooting device stays unreachable (default 2000).",
                                 "MS"};
    QCommandLineOption out_dir{"out-dir", "Write every completed image into DIR as device<N>-<SLOT>.bin.",
                               "DIR"};
    QCommandLineOption journal{"journal", "Append one JSON line per event to FILE.", "FILE"};
    QCommandLineOption fail{"fail",
                            "Make DEVICES (N, N-M, odd, even; default all) fail: device-error[=CODE@PERCENT] "
                            "(default -11@50), never-back or refuse=K (reset their first K connections); may "
                            "be repeated.",
                            "[DEVICES:]KIND"};
    QCommandLineOption nack{"nack",
                            "Refuse requests on data ITEM with acknowledgement CODE, COUNT times "
                            "(default 1); may be repeated.",
                            "ITEM:CODE[:COUNT]"};
    QCommandLineOption drop_every{"drop-every", "Ignore every Nth request: no acknowledgement, no answer.",
                                  "N"};
    QCommandLineOption answer_before_ack{"answer-before-ack", "Send answers before the acknowledgement."};
    QCommandLineOption corrupt_crc_every{"corrupt-crc-every", "Send every Nth frame with a wrong CRC.", "N"};
    QCommandLineOption device_error{
        "device-error", "Report device error CODE once PERCENT of an image has arrived.", "CODE@PERCENT"};
    QCommandLineOption never_complete{"never-complete", "Never finish flashing."};
    QCommandLineOption never_back{"never-back", "Stay unreachable after a reboot until the simulator ends."};
    QCommandLineOption lie{"lie",
                           "Hide that an update did not take: swallow-reboot (answer the reboot message and "
                           "stay up), frozen-versions (a flash never changes a version), new-serial or "
                           "new-type (come back from a reboot as another device).",
                           "KIND"};
    QCommandLineOption drop_connections{"drop-connections",
                                        "Hang up on the first N connections before any frame.", "N"};
    QCommandLineOption swap_after{"swap-after",
                                  "From connection N on, another unit answers: serial number SERIAL (and "
                                  "device type TYPE), as after a swap of the unit.",
                                  "N:SERIAL[:TYPE]"};
    QCommandLineOption disconnect_after_chunks{"disconnect-after-chunks",
                                               "Drop the connection once, after N image chunks.", "N"};
    QCommandLineOption ack_delay_ms{"ack-delay-ms", "Delay every acknowledgement by MS.", "MS"};
    QCommandLineOption stale_last_ack{"stale-last-ack",
                                      "Lose the last chunk of every image and acknowledge it with the "
                                      "acknowledgement sent before (the previous sequence counter)."};
    QCommandLineOption answer_other_item{
        "answer-other-item",
        "Answer every status record read (data item 2000003) with data item 20 instead."};
    // Freedoms the protocol leaves to a device: a sound updater updates it all the same.
    QCommandLineOption own_sequence{"own-sequence",
                                    "Number the device's own frames from N on (255 wraps to 1) instead of "
                                    "answering with the request's sequence counter.",
                                    "N"};
    QCommandLineOption fill_free_words{
        "fill-free-words", "Fill the status record's first and fourth words with the device's own values."};
    QCommandLineOption echoed_fields{
        "echoed-fields",
        "What data item answers carry in the address, data id and offset fields: "
        "echo (what was asked, the default), zero, or own (values of the device's "
        "own).",
        "MODE"};
    QCommandLineOption late_count_ms{"late-count-ms",
                                     "Count the last chunk of an image into the status record MS after "
                                     "acknowledging it (a finish item is taken all the same).",
                                     "MS"};
    QCommandLineOption freedoms{"freedoms",
                                "random: pick --own-sequence, --fill-free-words, --echoed-fields, "
                                "--late-count-ms and --ack-delay-ms from --seed, and print the pick as "
                                "those options.",
                                "random"};
    QCommandLineOption seed{"seed", "The seed --freedoms random picks from (default 1).", "N"};
    QCommandLineOption freedoms_within{"freedoms-within",
                                       "The updater's read time-out the random delays stay within (default "
                                       "3000): a late count up to a third of it, acknowledgement delays up "
                                       "to a thirtieth.",
                                       "MS"};
    QCommandLineOption replay{"replay",
                              "Play the devices recorded in TRACE (zel-fwupdate --trace): device N answers "
                              "each request with the frames, delays and hang-ups recorded for the next "
                              "request of its kind by the trace's device N; where the trace holds none, the "
                              "journal says so and the simulator answers.",
                              "TRACE"};
};

class Reader {
public:
    explicit Reader(const QCommandLineParser& parser) : parser_(parser) {}

    bool Failed() const { return !error_.isEmpty(); }
    const QString& Error() const { return error_; }

    std::optional<int64_t> Number(const QCommandLineOption& option, int64_t min, int64_t max) {
        if (Failed() || !parser_.isSet(option)) {
            return std::nullopt;
        }
        std::string error;
        const std::optional<int64_t> value = sim::ParseNumberIn(Text(option), min, max, error);
        Fail(option, value.has_value(), error);
        return value;
    }

    std::string Text(const QCommandLineOption& option) const { return parser_.value(option).toStdString(); }

    void Fail(const QCommandLineOption& option, bool ok, const std::string& error) {
        if (!ok && !Failed()) {
            error_ = QString("--%1: %2").arg(option.names().first(), QString::fromStdString(error));
        }
    }

    void Fail(const QString& error) {
        if (!Failed()) {
            error_ = error;
        }
    }

private:
    const QCommandLineParser& parser_;
    QString error_;
};

void ReadDeviceOptions(const Options& o, const QCommandLineParser& parser, Reader& reader,
                       sim::DeviceOptions& device) {
    if (parser.isSet(o.serial_no)) {
        const QString text = parser.value(o.serial_no);
        bool printable = !text.isEmpty() && text.size() <= kMaxSerialChars;
        for (const QChar c : text) {
            printable = printable && c.unicode() > 0x20 && c.unicode() < 0x7F;
        }
        reader.Fail(o.serial_no, printable,
                    "'" + text.toStdString() + "' must be 1 to 31 printable ASCII characters");
        device.serial_no = text.toStdString();
    }
    device.flash_ms = static_cast<int32_t>(reader.Number(o.flash_ms, 0, kMaxMs).value_or(device.flash_ms));
    device.erase_ms = static_cast<int32_t>(reader.Number(o.erase_ms, 0, kMaxMs).value_or(device.erase_ms));
    device.reboot_ms = static_cast<int32_t>(reader.Number(o.reboot_ms, 0, kMaxMs).value_or(device.reboot_ms));
    if (parser.isSet(o.out_dir)) {
        const QString dir = parser.value(o.out_dir);
        reader.Fail(o.out_dir, QDir().mkpath(dir), "cannot create the folder '" + dir.toStdString() + "'");
        device.out_dir = dir.toStdString();
    }
}

// Every value of a repeatable option, each read by parse.
template <typename Value>
void ReadEach(const QCommandLineOption& option, const QCommandLineParser& parser, Reader& reader,
              std::optional<Value> (*parse)(std::string_view, std::string&), std::vector<Value>& values) {
    for (const QString& text : parser.values(option)) {
        std::string error;
        const std::optional<Value> value = parse(text.toStdString(), error);
        reader.Fail(option, value.has_value(), error);
        if (value) {
            values.push_back(*value);
        }
    }
}

// The value of an option given at most once, read by parse; nothing when it is not given.
template <typename Value>
void ReadOptional(const QCommandLineOption& option, const QCommandLineParser& parser, Reader& reader,
                  std::optional<Value> (*parse)(std::string_view, std::string&),
                  std::optional<Value>& value) {
    if (parser.isSet(option)) {
        std::string error;
        value = parse(reader.Text(option), error);
        reader.Fail(option, value.has_value(), error);
    }
}

void ReadFleetMix(const Options& o, const QCommandLineParser& parser, Reader& reader, sim::FleetMix& mix) {
    ReadEach(o.device_type, parser, reader, &sim::ParseDeviceTypeSetting, mix.types);
    ReadEach(o.fw_version, parser, reader, &sim::ParseVersionSetting, mix.versions);
    ReadEach(o.fail, parser, reader, &sim::ParseFailureSetting, mix.failures);
}

void ReadFaults(const Options& o, const QCommandLineParser& parser, Reader& reader,
                sim::FaultOptions& faults) {
    constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
    ReadEach(o.nack, parser, reader, &sim::ParseNackFault, faults.nacks);
    faults.drop_every = static_cast<int32_t>(reader.Number(o.drop_every, 1, kMaxCount).value_or(0));
    faults.answer_before_ack = parser.isSet(o.answer_before_ack);
    faults.corrupt_crc_every =
        static_cast<int32_t>(reader.Number(o.corrupt_crc_every, 1, kMaxCount).value_or(0));
    ReadOptional(o.device_error, parser, reader, &sim::ParseDeviceErrorFault, faults.device_error);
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
    ReadOptional(o.swap_after, parser, reader, &sim::ParseSwapFault, faults.swap);
    faults.ack_delay_ms = static_cast<int32_t>(reader.Number(o.ack_delay_ms, 0, kMaxMs).value_or(0));
    faults.stale_last_ack = parser.isSet(o.stale_last_ack);
    faults.answer_other_item = parser.isSet(o.answer_other_item);
}

void ReadFreedoms(const Options& o, const QCommandLineParser& parser, Reader& reader,
                  sim::ProtocolFreedoms& freedoms) {
    if (const std::optional<int64_t> start = reader.Number(o.own_sequence, 0, 255)) {
        freedoms.own_sequence_start = static_cast<uint8_t>(*start);
    }
    freedoms.fill_free_words = parser.isSet(o.fill_free_words);
    if (parser.isSet(o.echoed_fields)) {
        std::string error;
        const std::optional<sim::EchoedFields> fields =
            sim::ParseEchoedFields(reader.Text(o.echoed_fields), error);
        reader.Fail(o.echoed_fields, fields.has_value(), error);
        freedoms.echoed_fields = fields.value_or(sim::EchoedFields::kEchoed);
    }
    freedoms.late_count_ms = static_cast<int32_t>(reader.Number(o.late_count_ms, 0, kMaxMs).value_or(0));
}

// --freedoms random: the pick replaces the freedoms given one by one, so they may not come too.
void ReadRandomFreedoms(const Options& o, const QCommandLineParser& parser, Reader& reader,
                        sim::DeviceOptions& device, QString& picked) {
    if (!parser.isSet(o.freedoms)) {
        reader.Fail(o.seed, !parser.isSet(o.seed), "needs --freedoms random");
        reader.Fail(o.freedoms_within, !parser.isSet(o.freedoms_within), "needs --freedoms random");
        return;
    }
    reader.Fail(o.freedoms, reader.Text(o.freedoms) == "random", "the only choice offered is 'random'");
    for (const QCommandLineOption* single :
         {&o.own_sequence, &o.fill_free_words, &o.echoed_fields, &o.late_count_ms, &o.ack_delay_ms}) {
        reader.Fail(o.freedoms, !parser.isSet(*single),
                    "random picks --" + single->names().first().toStdString() + " itself");
    }
    constexpr int64_t kDefaultReadTimeoutMs = 3000;
    const auto seed =
        static_cast<uint32_t>(reader.Number(o.seed, 0, std::numeric_limits<uint32_t>::max()).value_or(1));
    const auto within =
        static_cast<int32_t>(reader.Number(o.freedoms_within, 1, kMaxMs).value_or(kDefaultReadTimeoutMs));
    sim::PickFreedoms(seed, sim::BoundsWithin(within), device);
    picked =
        QString("freedoms from seed %1: %2").arg(seed).arg(QString::fromStdString(sim::FreedomsText(device)));
}

void ReadReplay(const Options& o, const QCommandLineParser& parser, Reader& reader,
                sim::ServerOptions& server) {
    if (!parser.isSet(o.replay)) {
        return;
    }
    std::vector<sim::TraceLine> lines;
    std::string error;
    const bool read = sim::ReadTraceFile(reader.Text(o.replay), lines, error);
    reader.Fail(o.replay, read, error);
    if (read) {
        server.replay = sim::GroupTrace(lines);
        reader.Fail(o.replay, !server.replay.empty(),
                    reader.Text(o.replay) + " holds no request sent to a device: nothing to replay");
    }
}

}  // namespace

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
        "Freedoms the protocol leaves to a device (--own-sequence, --fill-free-words, --echoed-fields,\n"
        "--late-count-ms, --ack-delay-ms within the read time-out) never stop a sound updater;\n"
        "--freedoms random --seed N picks a combination and prints it after the listen lines.");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version("version", "Show the program's version and build type.");
    parser.addOption(version);
    parser.addOptions({o.listen,
                       o.devices,
                       o.serial,
                       o.serial_no,
                       o.device_type,
                       o.fw_version,
                       o.flash_ms,
                       o.erase_ms,
                       o.reboot_ms,
                       o.out_dir,
                       o.journal,
                       o.fail,
                       o.nack,
                       o.drop_every,
                       o.answer_before_ack,
                       o.corrupt_crc_every,
                       o.device_error,
                       o.never_complete,
                       o.never_back,
                       o.lie,
                       o.drop_connections,
                       o.swap_after,
                       o.disconnect_after_chunks,
                       o.ack_delay_ms,
                       o.stale_last_ack,
                       o.answer_other_item,
                       o.own_sequence,
                       o.fill_free_words,
                       o.echoed_fields,
                       o.late_count_ms,
                       o.freedoms,
                       o.seed,
                       o.freedoms_within,
                       o.replay});

    SimCommandLine line;
    if (!parser.parse(arguments)) {
        line.outcome = SimCommandLine::Outcome::kError;
        line.message = parser.errorText();
        return line;
    }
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
    ReadFreedoms(o, parser, reader, server.device.freedoms);
    ReadReplay(o, parser, reader, server);
    ReadRandomFreedoms(o, parser, reader, server.device, line.freedoms);
    line.journal_path = parser.value(o.journal);
    if (reader.Failed()) {
        line.outcome = SimCommandLine::Outcome::kError;
        line.message = reader.Error();
    }
    return line;
}
