// The options that replay a device, as --freedoms random prints them.
#include "sim/FreedomOptionText.h"
#include "sim/OptionText.h"
#include "sim/RandomFreedoms.h"

namespace sim {

// Appends the options in a fixed order, so equal devices give equal text. The serial number,
// device type and the flash, erase and reboot times are written whatever their value, and so is
// each firmware version; the other options appear only when set or when they differ from the
// default.
std::string FreedomsText(const DeviceOptions& device) {
    // Taking the defaults from a fresh DeviceOptions keeps the comparisons below in step with the
    // struct when a default changes.
    const DeviceOptions defaults;
    const ProtocolFreedoms& freedoms = device.freedoms;
    const ProtocolFreedoms& usual = defaults.freedoms;
    const IdentityFreedoms& identity = device.identity;
    std::string text;
    // An empty value means an option that takes none. Free text must therefore pass through
    // ShellWord first, which turns an empty string into '' so that the option keeps its argument.
    const auto add = [&text](const std::string& option, const std::string& value = {}) {
        text += (text.empty() ? "" : " ") + option + (value.empty() ? "" : " " + value);
    };
    add("--serial-no", ShellWord(device.serial_no));
    // The test is whether a text is set, not whether it holds anything: a serial number set to
    // empty is still written, as ''.
    if (identity.info_serial_no) {
        add("--info-serial-no", ShellWord(*identity.info_serial_no));
    }
    if (identity.function_serial_no) {
        add("--serial-function-no", ShellWord(*identity.function_serial_no));
    }
    if (identity.name != defaults.identity.name) {
        add("--info-name", ShellWord(identity.name));
    }
    if (identity.firmware) {
        add("--info-firmware", std::to_string(*identity.firmware));
    }
    if (identity.rights != defaults.identity.rights) {
        add("--info-rights", std::to_string(identity.rights));
    }
    add("--device-type", std::to_string(device.device_type));
    for (const auto& [image, version] : device.firmware_versions) {
        add("--fw-version", image + "=" + VersionText(version));
    }
    if (identity.uptime_start_s > 0) {
        add("--uptime-start", UptimeText(identity.uptime_start_s));
    }
    add("--flash-ms", std::to_string(device.flash_ms));
    add("--erase-ms", std::to_string(device.erase_ms));
    add("--reboot-ms", std::to_string(device.reboot_ms));
    // A start value of 0 is written too, since a set value, even 0, makes the device number its
    // own frames.
    if (freedoms.own_sequence_start) {
        add("--own-sequence", std::to_string(*freedoms.own_sequence_start));
    }
    if (freedoms.fill_free_words) {
        add("--fill-free-words");
    }
    if (freedoms.echoed_fields != usual.echoed_fields) {
        add("--echoed-fields", std::string(EchoedFieldsName(freedoms.echoed_fields)));
    }
    if (freedoms.late_count_ms > 0) {
        add("--late-count-ms", std::to_string(freedoms.late_count_ms));
    }
    if (device.faults.ack_delay_ms > 0) {
        add("--ack-delay-ms", std::to_string(device.faults.ack_delay_ms));
    }
    if (freedoms.answer_delay_ms > 0) {
        add("--answer-delay-ms", std::to_string(freedoms.answer_delay_ms));
    }
    // The size alone decides. ParseStreamPieces takes no size below 1, so a size of 0 has no text
    // form and can only be left out.
    if (freedoms.stream_pieces.max_bytes > 0) {
        add("--stream-pieces", StreamPiecesText(freedoms.stream_pieces));
    }
    if (freedoms.address) {
        add("--frame-address", std::to_string(*freedoms.address));
    }
    if (freedoms.wildcard_crc_every > 0) {
        add("--wildcard-crc-every", std::to_string(freedoms.wildcard_crc_every));
    }
    // Comparing the kinds is enough as long as the default stands for "seq", because the byte is
    // written only for kValue.
    if (freedoms.nack_extra.kind != usual.nack_extra.kind) {
        add("--nack-extra", NackExtraText(freedoms.nack_extra));
    }
    if (freedoms.zero_total) {
        add("--zero-total");
    }
    // The paths are compared as text, which ignores the time stored in a flashing step, as that is
    // never written. An empty path gives "none".
    if (StatePathText(freedoms.state_path) != StatePathText(usual.state_path)) {
        add("--state-path", StatePathText(freedoms.state_path));
    }
    if (freedoms.flash_progress != usual.flash_progress) {
        add("--flash-progress", std::string(FlashProgressName(freedoms.flash_progress)));
    }
    if (freedoms.reboot_unacknowledged) {
        add("--unacknowledged-reboot");
    }
    return text;
}

}  // namespace sim
