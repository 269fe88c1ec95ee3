/*
 * Reads the options for what the protocol leaves open to a device, in one of two ways.
 * ReadFreedoms takes them one by one into DeviceOptions, with helpers for the status record and
 * the identity. ReadRandomFreedoms instead stores a seed and bounds in ServerOptions and refuses
 * every option the draw would set, so a value never has two sources. Errors go to the shared
 * Reader, which keeps the first.
 */
#include "sim/app/SimFreedomOptions.h"

#include <limits>

#include "sim/FreedomOptionText.h"

namespace simcli {
namespace {

constexpr int64_t kMaxMs = 3600000;
constexpr int64_t kMaxWord = 65535;
// Held in 64 bits, so 4294967295 can be compared before the value is cast to uint32_t.
constexpr int64_t kMaxLong = std::numeric_limits<uint32_t>::max();
constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
constexpr int kShortTextChars = 10;
constexpr int kNameChars = 16;
constexpr int64_t kDefaultReadTimeoutMs = 3000;

// A text of up to max_chars printable ASCII characters (spaces too), as a device fills its
// fixed-length texts.
void ReadText(const QCommandLineOption& option, const QCommandLineParser& parser, Reader& reader,
              int max_chars, std::string& text) {
    // Leaves text at its default when the option is absent. An empty value is accepted and
    // replaces the default.
    if (!parser.isSet(option)) {
        return;
    }
    const QString value = parser.value(option);
    bool printable = value.size() <= max_chars;
    for (const QChar c : value) {
        printable = printable && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    }
    reader.Fail(option, printable,
                "'" + value.toStdString() + "' must be up to " + std::to_string(max_chars) +
                    " printable ASCII characters");
    text = value.toStdString();
}

// Keeps "not given" apart from "given as empty": --info-serial-no "" yields a present, empty text,
// while leaving the option out yields none. emplace creates the string that ReadText then fills.
void ReadOptionalText(const QCommandLineOption& option, const QCommandLineParser& parser, Reader& reader,
                      int max_chars, std::optional<std::string>& text) {
    if (parser.isSet(option)) {
        ReadText(option, parser, reader, max_chars, text.emplace());
    }
}

void ReadIdentity(const Options& o, const QCommandLineParser& parser, Reader& reader,
                  sim::IdentityFreedoms& identity) {
    ReadOptionalText(o.info_serial_no, parser, reader, kShortTextChars, identity.info_serial_no);
    ReadOptionalText(o.serial_function_no, parser, reader, kShortTextChars, identity.function_serial_no);
    ReadText(o.info_name, parser, reader, kNameChars, identity.name);
    // Written only when a number was read, as 0 is a valid firmware word and must not be mistaken
    // for an absent option.
    if (const std::optional<int64_t> firmware = reader.Number(o.info_firmware, 0, kMaxLong)) {
        identity.firmware = static_cast<uint32_t>(*firmware);
    }
    identity.rights =
        static_cast<uint32_t>(reader.Number(o.info_rights, 0, kMaxLong).value_or(identity.rights));
    ReadOptional(o.uptime_start, parser, reader, &sim::ParseUptime, identity.uptime_start_s);
}

void ReadStatus(const Options& o, const QCommandLineParser& parser, Reader& reader,
                sim::ProtocolFreedoms& freedoms) {
    freedoms.fill_free_words = parser.isSet(o.fill_free_words);
    freedoms.late_count_ms = static_cast<int32_t>(reader.Number(o.late_count_ms, 0, kMaxMs).value_or(0));
    freedoms.zero_total = parser.isSet(o.zero_total);
    ReadOptional(o.state_path, parser, reader, &sim::ParseStatePath, freedoms.state_path);
    ReadOptional(o.flash_progress, parser, reader, &sim::ParseFlashProgress, freedoms.flash_progress);
}

// The options a random fleet draws for each device.
std::vector<const QCommandLineOption*> DrawnOptions(const Options& o) {
    // The pointers refer to members of o, which must outlive the list. An option is refused beside
    // --freedoms random only if it stands here, so one that the draw starts to set must be added.
    // --ack-delay-ms belongs here although it is read with the faults.
    return {&o.serial_no,
            &o.device_type,
            &o.fw_version,
            &o.flash_ms,
            &o.erase_ms,
            &o.reboot_ms,
            &o.own_sequence,
            &o.fill_free_words,
            &o.echoed_fields,
            &o.late_count_ms,
            &o.ack_delay_ms,
            &o.answer_delay_ms,
            &o.stream_pieces,
            &o.frame_address,
            &o.wildcard_crc_every,
            &o.nack_extra,
            &o.unacknowledged_reboot,
            &o.zero_total,
            &o.state_path,
            &o.flash_progress,
            &o.info_serial_no,
            &o.serial_function_no,
            &o.info_name,
            &o.info_firmware,
            &o.info_rights,
            &o.uptime_start};
}

}  // namespace

void ReadFreedoms(const Options& o, const QCommandLineParser& parser, Reader& reader,
                  sim::DeviceOptions& device) {
    sim::ProtocolFreedoms& freedoms = device.freedoms;
    // 0 is a valid start, so the field is touched only when a number was read. The range matches
    // uint8_t, and the cast cannot wrap.
    if (const std::optional<int64_t> start = reader.Number(o.own_sequence, 0, 255)) {
        freedoms.own_sequence_start = static_cast<uint8_t>(*start);
    }
    ReadOptional(o.echoed_fields, parser, reader, &sim::ParseEchoedFields, freedoms.echoed_fields);
    freedoms.answer_delay_ms = static_cast<int32_t>(reader.Number(o.answer_delay_ms, 0, kMaxMs).value_or(0));
    ReadOptional(o.stream_pieces, parser, reader, &sim::ParseStreamPieces, freedoms.stream_pieces);
    if (const std::optional<int64_t> address = reader.Number(o.frame_address, 0, kMaxWord)) {
        freedoms.address = static_cast<uint16_t>(*address);
    }
    // 0 means that no frame gets the wildcard CRC; the user cannot enter it, because the range
    // starts at 1.
    freedoms.wildcard_crc_every =
        static_cast<int32_t>(reader.Number(o.wildcard_crc_every, 1, kMaxCount).value_or(0));
    ReadOptional(o.nack_extra, parser, reader, &sim::ParseNackExtra, freedoms.nack_extra);
    freedoms.reboot_unacknowledged = parser.isSet(o.unacknowledged_reboot);
    ReadStatus(o, parser, reader, freedoms);
    ReadIdentity(o, parser, reader, device.identity);
}

void ReadRandomFreedoms(const Options& o, const QCommandLineParser& parser, Reader& reader,
                        sim::ServerOptions& server) {
    if (!parser.isSet(o.freedoms)) {
        // Without --freedoms these two would have no effect, so giving either is an error. The
        // random settings of server stay untouched.
        reader.Fail(o.seed, !parser.isSet(o.seed), "needs --freedoms random");
        reader.Fail(o.freedoms_within, !parser.isSet(o.freedoms_within), "needs --freedoms random");
        return;
    }
    reader.Fail(o.freedoms, reader.Text(o.freedoms) == "random", "the only choice offered is 'random'");
    for (const QCommandLineOption* drawn : DrawnOptions(o)) {
        // Conflicts are checked in list order and the first is kept: with --reboot-ms and
        // --flash-ms both given, the message names --flash-ms.
        reader.Fail(o.freedoms, !parser.isSet(*drawn),
                    "random picks --" + drawn->names().first().toStdString() + " itself");
    }
    // 0 is accepted as a seed; leaving --seed out gives 1, so a random fleet is repeatable by
    // default.
    server.random_seed = static_cast<uint32_t>(reader.Number(o.seed, 0, kMaxLong).value_or(1));
    // With no --freedoms-within the bounds are derived from 3000 ms. 0 is refused, as the range
    // starts at 1.
    server.random_bounds = sim::BoundsWithin(
        static_cast<int32_t>(reader.Number(o.freedoms_within, 1, kMaxMs).value_or(kDefaultReadTimeoutMs)));
}

}  // namespace simcli
