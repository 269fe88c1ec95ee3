/*
 * Holds the command line's options as objects, so that declaring, parsing and reading all go
 * through the same member. AllOptions hands them to the parser, and the Read functions later pass
 * the same members back to ask for values. An option thus needs three things: a member in Options,
 * an entry in AllOptions and code that reads it. The ranges are enforced by the reading code; the
 * texts here only describe them.
 */
#pragma once

#include <QCommandLineOption>
#include <QList>

// Every option of qdm05-sim, in the order --help lists them.
namespace simcli {

// A member with a third text, the value's name, takes a value; one without it is a plain flag,
// read with isSet alone. Where an option meant to be given once is repeated, the parser returns
// the last value: --flash-ms 100 --flash-ms 200 gives 200.
struct Options {
    // When it is absent, the host and port that ServerOptions starts with stay. A host given as an
    // address literal must be IPv4.
    QCommandLineOption listen{"listen",
                              "Listen on HOST:PORT only (default 127.0.0.1:6666; port 0 picks a free port).",
                              "HOST:PORT"};
    // Accepted from 1 to 1024.
    QCommandLineOption devices{"devices", "Simulate N devices on consecutive ports (default 1).", "N"};
    // Takes a value although "pty" is the only one accepted; anything else is an error.
    QCommandLineOption serial{"serial", "Also serve device 0 on a new pseudo-terminal ('pty').", "pty"};
    // 1 to 31 printable ASCII characters without spaces. The identity options further down allow
    // spaces but fewer characters.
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
    // Like the other options in MS for a time or delay, it takes 0 to 3600000, one hour at most.
    QCommandLineOption flash_ms{"flash-ms", "Time to write an image into flash (default 3000).", "MS"};
    QCommandLineOption erase_ms{"erase-ms", "Time to erase the FPGA chip before writing it (default 1000).",
                                "MS"};
    QCommandLineOption reboot_ms{"reboot-ms", "Time a rebooting device stays unreachable (default 2000).",
                                 "MS"};
    // The folder is created while the command line is read, parents included, so a path that
    // cannot be made is reported before anything is served.
    QCommandLineOption out_dir{"out-dir", "Write every completed image into DIR as device<N>-<SLOT>.bin.",
                               "DIR"};
    // The path is passed on as given, without a check, and is empty when the option is absent.
    QCommandLineOption journal{"journal", "Append one JSON line per event to FILE.", "FILE"};
    // Picks out single devices of a fleet, where --device-error and --never-back take no DEVICES
    // part. Each use adds one failure to the fleet's mix.
    QCommandLineOption fail{"fail",
                            "Make DEVICES (N, N-M, odd, even; default all) fail: device-error[=CODE@PERCENT] "
                            "(default -11@50), never-back or refuse=K (reset their first K connections); may "
                            "be repeated.",
                            "[DEVICES:]KIND"};
    // Each use adds one fault to a list. With ITEM 2000003 and COUNT 2, two requests on the status
    // record are refused.
    QCommandLineOption nack{"nack",
                            "Refuse requests on data ITEM with acknowledgement CODE, COUNT times "
                            "(default 1); may be repeated.",
                            "ITEM:CODE[:COUNT]"};
    // N starts at 1, which ignores every request; with 3 it is the third, sixth, ninth and so on.
    // The other options that count in N refuse 0 in the same way.
    QCommandLineOption drop_every{"drop-every", "Ignore every Nth request: no acknowledgement, no answer.",
                                  "N"};
    QCommandLineOption answer_before_ack{"answer-before-ack", "Send answers before the acknowledgement."};
    QCommandLineOption corrupt_crc_every{"corrupt-crc-every", "Send every Nth frame with a wrong CRC.", "N"};
    QCommandLineOption device_error{
        "device-error", "Report device error CODE once PERCENT of an image has arrived.", "CODE@PERCENT"};
    QCommandLineOption never_complete{"never-complete", "Never finish flashing."};
    QCommandLineOption never_back{"never-back", "Stay unreachable after a reboot until the simulator ends."};
    // Holds one kind at a time; unlike --fail and --nack, a second use replaces the first.
    QCommandLineOption lie{"lie",
                           "Hide that an update did not take: swallow-reboot (answer the reboot message and "
                           "stay up), frozen-versions (a flash never changes a version), new-serial or "
                           "new-type (come back from a reboot as another device).",
                           "KIND"};
    QCommandLineOption drop_connections{"drop-connections",
                                        "Hang up on the first N connections before any frame.", "N"};
    // Read as one value with two or three parts. Without TYPE only the serial number changes.
    QCommandLineOption swap_after{"swap-after",
                                  "From connection N on, another unit answers: serial number SERIAL (and "
                                  "device type TYPE), as after a swap of the unit.",
                                  "N:SERIAL[:TYPE]"};
    QCommandLineOption disconnect_after_chunks{"disconnect-after-chunks",
                                               "Drop the connection once, after N image chunks.", "N"};
    // Read together with the faults, yet also drawn by --freedoms random, so the two cannot be
    // combined.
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
    // Moves only the moment the last chunk shows up in the status record; its acknowledgement is
    // not held back.
    QCommandLineOption late_count_ms{"late-count-ms",
                                     "Count the last chunk of an image into the status record MS after "
                                     "acknowledging it (a finish item is taken all the same).",
                                     "MS"};
    QCommandLineOption answer_delay_ms{"answer-delay-ms", "Send each answer MS after its acknowledgement.",
                                       "MS"};
    // 64@5 sends pieces of 32 to 64 bytes with 5 ms between them.
    QCommandLineOption stream_pieces{"stream-pieces",
                                     "Cut the bytes the device sends into pieces of up to BYTES (sizes "
                                     "vary from half of it), MS apart.",
                                     "BYTES@MS"};
    QCommandLineOption frame_address{"frame-address",
                                     "Send every frame with address ADD (0 to 65535) instead of the "
                                     "request's.",
                                     "ADD"};
    // The bytes of the frame are otherwise as usual; with N = 1 every frame carries the wildcard.
    QCommandLineOption wildcard_crc_every{"wildcard-crc-every",
                                          "Send every Nth frame with the wildcard CRC 0xA55A instead of "
                                          "the computed one.",
                                          "N"};
    // "none" and 0 differ: the first leaves the byte out and makes the frame shorter, the second
    // sends a zero byte.
    QCommandLineOption nack_extra{"nack-extra",
                                  "The byte after a negative acknowledgement's code: seq (the request's "
                                  "sequence counter, the default), none (left out), or a byte 0 to 255.",
                                  "EXTRA"};
    QCommandLineOption unacknowledged_reboot{"unacknowledged-reboot",
                                             "Reboot on request without acknowledging it."};
    QCommandLineOption zero_total{"zero-total", "Report the status record's total size as 0."};
    // 2@10,3 shows state 2 for 10 ms, then flashing for the erase and flash times, then completed.
    // With none the record goes straight to completed.
    QCommandLineOption state_path{"state-path",
                                  "The states the status record shows after the finish item, before "
                                  "completed (4): none, or STATE[@MS] steps joined by commas, STATE 0 to "
                                  "3; flashing (3) lasts the erase and flash times, the others MS "
                                  "(default 3).",
                                  "STEPS"};
    QCommandLineOption flash_progress{"flash-progress",
                                      "What the status record's flash progress counts: honest (the "
                                      "bytes erased or written, the default), zero, total or beyond "
                                      "(more than the total).",
                                      "MODE"};
    // The default serial number 005.000001 has exactly 10 characters and is reported whole; a
    // longer one loses its end here but not in data item 20, which holds up to 31 bytes.
    QCommandLineOption info_serial_no{"info-serial-no",
                                      "The identification's (COMMON_INFO) serial number, up to 10 "
                                      "characters (default: the serial number cut to 10).",
                                      "TEXT"};
    // Set apart from --info-serial-no, so the two places that report a serial number can be made
    // to disagree.
    QCommandLineOption serial_function_no{"serial-function-no",
                                          "What the serial-number function (SERIAL_NO) answers, up to 10 "
                                          "characters (default: the serial number cut to 10).",
                                          "TEXT"};
    QCommandLineOption info_name{
        "info-name", "The identification's device name, up to 16 characters (default QDM05).", "TEXT"};
    QCommandLineOption info_firmware{"info-firmware",
                                     "The identification's firmware word, 0 to 4294967295 (default: the "
                                     "ARM image's version).",
                                     "N"};
    QCommandLineOption info_rights{"info-rights",
                                   "The identification's rights word, 0 to 4294967295 (default 15).", "N"};
    // 1:2:3:4 is 86400 + 7200 + 180 + 4 = 93784 seconds.
    QCommandLineOption uptime_start{"uptime-start",
                                    "The uptime the device reports at start, D:H:M:S; it counts from 0 "
                                    "after a reboot.",
                                    "D:H:M:S"};
    // The options it draws may not be given beside it; faults such as --drop-every or --lie may.
    // The printed lines use these same option names, so one can be pasted back to replay a device.
    QCommandLineOption freedoms{"freedoms",
                                "random: draw every device's identity, times and freedoms (every option "
                                "of the freedoms above, --serial-no, --device-type, --fw-version, "
                                "--flash-ms, --erase-ms, --reboot-ms) from --seed and its index, and "
                                "print one line per device with the options that replay it.",
                                "random"};
    // Refused without --freedoms random. Any value from 0 to 4294967295 will do.
    QCommandLineOption seed{"seed", "The seed --freedoms random picks from (default 1).", "N"};
    // For 3000 the limits are 1000 ms for a late count, 100 ms for acknowledgement and answer
    // delays and 300 ms for the pauses within a frame. Refused without --freedoms random.
    QCommandLineOption freedoms_within{"freedoms-within",
                                       "The updater's read time-out the random delays stay within (default "
                                       "3000): a late count up to a third of it, acknowledgement and "
                                       "answer delays up to a thirtieth, the pauses within a frame up to "
                                       "a tenth.",
                                       "MS"};
    // A trace that cannot be read, or that holds no request sent to a device, is an error at
    // start.
    QCommandLineOption replay{"replay",
                              "Play the devices recorded in TRACE (zel-fwupdate --trace): device N answers "
                              "each request with the frames, delays and hang-ups recorded for the next "
                              "request of its kind by the trace's device N; where the trace holds none, the "
                              "journal says so and the simulator answers.",
                              "TRACE"};
};

// The parser knows only what is listed here. A member left out is rejected as unknown when the
// user types it and never counts as set. The list holds copies, but reading with the members of o
// still works because the parser finds options by name. Keep the order of the struct, which is
// also that of the help text.
inline QList<QCommandLineOption> AllOptions(const Options& o) {
    return {o.listen,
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
            o.answer_delay_ms,
            o.stream_pieces,
            o.frame_address,
            o.wildcard_crc_every,
            o.nack_extra,
            o.unacknowledged_reboot,
            o.zero_total,
            o.state_path,
            o.flash_progress,
            o.info_serial_no,
            o.serial_function_no,
            o.info_name,
            o.info_firmware,
            o.info_rights,
            o.uptime_start,
            o.freedoms,
            o.seed,
            o.freedoms_within,
            o.replay};
}

}  // namespace simcli
