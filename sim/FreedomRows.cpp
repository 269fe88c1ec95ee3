/*
 * Holds a constant table that ties each field id to the options that set it and to a function that
 * reads its value from a DeviceOptions as text. The functions are Versions or lambdas without
 * captures, so they fit a plain function pointer and keep no state. Callers get a view of the
 * table, not a copy.
 */
#include "sim/FreedomRows.h"

#include <array>

#include "sim/FreedomOptionText.h"
#include "sim/OptionText.h"

namespace sim {
namespace {

using D = const DeviceOptions&;

// The quotes keep a text that is set to the word unset, or to nothing, apart from one that is not
// set.
std::string Optional(const std::optional<std::string>& text) {
    return text ? "'" + *text + "'" : "unset";
}

// A string argument picks the plain overload above, so std::to_string is used only for numbers. It
// prints a byte as digits, not as a character.
template <typename Number>
std::string Optional(const std::optional<Number>& number) {
    return number ? std::to_string(*number) : "unset";
}

// Each pair is followed by a space, the last one too, and a device without versions gives empty
// text. This is for comparing values; FreedomsText writes the form meant for options.
std::string Versions(D d) {
    std::string text;
    for (const auto& [image, version] : d.firmware_versions) {
        text += image + "=" + VersionText(version) + " ";
    }
    return text;
}

// The size must equal the number of rows: an extra row does not compile, while a missing one
// leaves an empty row whose value pointer is null. The two status words share one option and so
// show the same value. Flags print as 0 or 1.
const std::array<FreedomRow, 25> kRows = {{
    {"stream.pieces", "--stream-pieces", [](D d) { return StreamPiecesText(d.freedoms.stream_pieces); }},
    {"frame.address", "--frame-address", [](D d) { return Optional(d.freedoms.address); }},
    {"frame.sqc", "--own-sequence", [](D d) { return Optional(d.freedoms.own_sequence_start); }},
    {"frame.crc", "--wildcard-crc-every", [](D d) { return std::to_string(d.freedoms.wildcard_crc_every); }},
    {"ack.extra", "--nack-extra", [](D d) { return NackExtraText(d.freedoms.nack_extra); }},
    {"ack.moment", "--ack-delay-ms", [](D d) { return std::to_string(d.faults.ack_delay_ms); }},
    {"answer.moment", "--answer-delay-ms", [](D d) { return std::to_string(d.freedoms.answer_delay_ms); }},
    {"info.device-type", "--device-type", [](D d) { return std::to_string(d.device_type); }},
    {"info.name", "--info-name", [](D d) { return d.identity.name; }},
    {"info.firmware", "--info-firmware", [](D d) { return Optional(d.identity.firmware); }},
    {"info.serial", "--info-serial-no", [](D d) { return Optional(d.identity.info_serial_no); }},
    {"info.rights", "--info-rights", [](D d) { return std::to_string(d.identity.rights); }},
    {"serialfn.text", "--serial-function-no", [](D d) { return Optional(d.identity.function_serial_no); }},
    {"item20.text", "--serial-no", [](D d) { return d.serial_no; }},
    {"data.echoed", "--echoed-fields",
     [](D d) { return std::string(EchoedFieldsName(d.freedoms.echoed_fields)); }},
    {"status.word0", "--fill-free-words", [](D d) { return std::to_string(d.freedoms.fill_free_words); }},
    {"status.word3", "--fill-free-words", [](D d) { return std::to_string(d.freedoms.fill_free_words); }},
    {"status.total", "--zero-total", [](D d) { return std::to_string(d.freedoms.zero_total); }},
    {"status.count-moment", "--late-count-ms", [](D d) { return std::to_string(d.freedoms.late_count_ms); }},
    {"status.state-path", "--state-path --flash-ms --erase-ms",
     [](D d) {
         // The three options of this row are joined into one text, so a change in any of them
         // shows as a different value.
         return StatePathText(d.freedoms.state_path) + " " + std::to_string(d.flash_ms) + " " +
                std::to_string(d.erase_ms);
     }},
    {"status.flash-progress", "--flash-progress",
     [](D d) { return std::string(FlashProgressName(d.freedoms.flash_progress)); }},
    {"version.value", "--fw-version", Versions},
    {"uptime.value", "--uptime-start", [](D d) { return UptimeText(d.identity.uptime_start_s); }},
    {"reboot.ack", "--unacknowledged-reboot",
     [](D d) { return std::to_string(d.freedoms.reboot_unacknowledged); }},
    {"reboot.time", "--reboot-ms", [](D d) { return std::to_string(d.reboot_ms); }},
}};

}  // namespace

// The table has static storage, so the span stays valid while the program runs.
std::span<const FreedomRow> FreedomRows() {
    return kRows;
}

}  // namespace sim
