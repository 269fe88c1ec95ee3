#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/FirmwareStatus.h"
#include "sim/LyingDevice.h"

namespace sim {

// Negative acknowledgement of every request on one data item, count times.
struct NackFault {
    uint32_t data_id = 0;
    uint8_t ack_code = 0;
    int32_t count = 1;
};

// A device error that the status record reports once the given share of an image arrived.
struct DeviceErrorFault {
    int32_t error_code = 0;
    int32_t percent = 0;
};

// From the given connection on (counted from 1), another unit answers at the device's address,
// as after a swap of the unit or a change of addresses: its serial number and device type.
struct SwapFault {
    int32_t from_connection = 0;
    std::string serial_no;
    std::optional<uint16_t> device_type;  // none: the device's own type
};

// Every fault is off by default; they combine freely.
struct FaultOptions {
    std::vector<NackFault> nacks;
    int32_t drop_every = 0;  // drop every Nth request frame: no ack, no answer
    bool answer_before_ack = false;
    int32_t corrupt_crc_every = 0;  // every Nth outgoing frame carries a wrong CRC
    std::optional<DeviceErrorFault> device_error;
    bool never_complete = false;          // flashing stalls short of the completed state
    int32_t disconnect_after_chunks = 0;  // drop the connection once after that many chunks
    int32_t ack_delay_ms = 0;
    // Lose the last chunk of each image and acknowledge it with the acknowledgement sent
    // before (the previous request's sequence counter), as a stale or repeated one would.
    bool stale_last_ack = false;
    // Answer every read of the status record with another data item (the serial number).
    bool answer_other_item = false;
    bool never_back = false;         // a reboot never ends: the device stays unreachable
    int32_t drop_connections = 0;    // hang up on the first N connections before any frame
    int32_t refuse_connections = 0;  // reset the first N connections at once, as a busy device would
    std::optional<SwapFault> swap;
    Lie lie = Lie::kNone;
};

// What a device puts in a data answer's address, data id and offset fields.
enum class EchoedFields { kEchoed, kZero, kOwn };

// The byte after a non-zero acknowledgement code: the request's counter (the default), none, or
// a byte of the device's own.
struct NackExtra {
    enum class Kind { kSequence, kNone, kValue };
    Kind kind = Kind::kSequence;
    uint8_t value = 0;  // kValue
};

// How the device cuts the bytes it sends into writes: pieces of up to max_bytes (sizes vary
// between half of it and all of it), pause_ms apart. max_bytes 0: whatever is due at once.
struct StreamPieces {
    int32_t max_bytes = 0;
    int32_t pause_ms = 0;
};

// One state the status record shows after the finish item. The flashing state lasts the erase
// and flash times; any other lasts ms.
struct StateStep {
    FwState state = FwState::kFlashing;
    int32_t ms = 0;
};

// What the status record's flash progress counts: the bytes erased or written (honest), always
// 0, always the total, or beyond the total. Bit 31 (erasing) stays as it is.
enum class FlashProgress { kHonest, kZero, kTotal, kBeyond };

// Ways a device may differ where the protocol leaves it free; a sound updater updates a device
// with any of them. All off by default (the device then echoes what it is asked). Acknowledgements
// delayed within the updater's read time-out are one more: FaultOptions::ack_delay_ms.
struct ProtocolFreedoms {
    // Number its own frames from this counter on (255 wraps to 1) instead of answering with the
    // request's counter.
    std::optional<uint8_t> own_sequence_start;
    bool fill_free_words = false;  // the status record's first and fourth words carry its own values
    EchoedFields echoed_fields = EchoedFields::kEchoed;
    // Count the last chunk of an image into the status record this long after acknowledging it
    // (a finish item that comes first is taken all the same).
    int32_t late_count_ms = 0;
    int32_t answer_delay_ms = 0;                     // an answer goes out this long after its acknowledgement
    StreamPieces stream_pieces;                      // how the outgoing bytes are cut into writes
    std::optional<uint16_t> address;                 // the ADD of its frames; none: the request's
    int32_t wildcard_crc_every = 0;                  // every Nth frame carries the wildcard CRC
    NackExtra nack_extra;                            // the byte after a refusal's code
    bool zero_total = false;                         // the status record's total reads 0
    std::vector<StateStep> state_path{StateStep{}};  // states after the finish item, before completed
    FlashProgress flash_progress = FlashProgress::kHonest;
    bool reboot_unacknowledged = false;  // the reboot request gets no acknowledgement
};

// What the identification and the functions that report the device answer, where the device
// chooses. Unset texts follow data item 20 (cut to their ten characters), an unset firmware
// word the ARM image's version.
struct IdentityFreedoms {
    std::string name = "QDM05";                     // up to 16 characters
    std::optional<uint32_t> firmware;               // COMMON_INFO.firmware
    uint32_t rights = 0x0000000F;                   // COMMON_INFO.rights
    std::optional<std::string> info_serial_no;      // COMMON_INFO's ten-character serial number
    std::optional<std::string> function_serial_no;  // what the serial-number function answers
    uint32_t uptime_start_s = 0;                    // the uptime at start; after a reboot it counts from 0
};

struct DeviceOptions {
    std::string serial_no = "005.000001";
    uint16_t device_type = 0x0505;  // both bytes equal, so either byte order reads the same
    int32_t flash_ms = 3000;
    int32_t erase_ms = 1000;  // FPGA erase phase before writing
    int32_t reboot_ms = 2000;
    std::string out_dir;                                // completed images are written here when set
    std::map<std::string, uint32_t> firmware_versions;  // starting versions other than the defaults, by image
    FaultOptions faults;
    ProtocolFreedoms freedoms;
    IdentityFreedoms identity;
};

}  // namespace sim
