#include "sim/RandomFreedoms.h"

#include <array>
#include <cstdint>
#include <map>
#include <random>

#include "sim/DeviceDefaults.h"
#include "uecp/core/UecpFrame.h"

namespace sim {
namespace {

constexpr int32_t kLateCountShare = 3;
constexpr int32_t kDelayShare = 30;
constexpr int32_t kStreamShare = 10;
constexpr uint32_t kCounterValues = 256;
constexpr uint32_t kWordValues = 65536;
// Starts that run in step with the updater's counter by chance (it begins at 0, and 254 meets
// its wrap), beside any other.
constexpr std::array<uint8_t, 3> kInStepStarts = {0, 1, 254};
constexpr uint32_t kMaxPieceBytes = 600;  // several frames
constexpr uint32_t kMaxWildcardEvery = 4;
constexpr uint32_t kMaxPathSteps = 3;
constexpr uint32_t kMaxSerialChars = 31;
constexpr uint32_t kShortTextChars = 10;  // the identification's serial-number texts
constexpr uint32_t kNameChars = 16;
constexpr uint32_t kMinPrefixChars = 11;  // longer than the ten-character texts
constexpr uint32_t kMaxUptimeS = 250U * 86400U;

// Every pick uses the generator's raw output, whose sequence the standard fixes (as it fixes
// seed_seq's), so a seed names the same device with every standard library.
uint32_t Below(std::mt19937& random, uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(random() % bound);
}

bool Coin(std::mt19937& random) {
    return Below(random, 2) == 1;
}

int32_t UpTo(std::mt19937& random, int32_t max) {
    return static_cast<int32_t>(Below(random, static_cast<uint32_t>(std::max(max, 0)) + 1));
}

// Printable ASCII; with spaces for the texts a device fills, without for the serial number
// (what --serial-no takes).
std::string Text(std::mt19937& random, uint32_t length, bool spaces) {
    const char first = spaces ? ' ' : '!';
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        text += static_cast<char>(first +
                                  static_cast<char>(Below(random, static_cast<uint32_t>('~' - first) + 1)));
    }
    return text;
}

// Read from its end, this names index alone, so serial numbers that end in it differ within a
// fleet whatever comes before: one of 32 marks for the first 32 devices, else the digits of the
// rest (base 32) and a letter counting them.
std::string IndexTag(int32_t index) {
    constexpr std::string_view kMarks = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    constexpr std::string_view kDigitCounts = "abcdefg";
    const auto base = static_cast<uint32_t>(kMarks.size());
    auto value = static_cast<uint32_t>(index);
    if (value < base) {
        return std::string(1, kMarks[value]);
    }
    value -= base;
    std::string digits;
    do {
        digits.insert(digits.begin(), kMarks[value % base]);
        value /= base;
    } while (value > 0);
    return digits + kDigitCounts[digits.size() - 1];
}

// What every device of the fleet may share: a long serial-number prefix, one short text, and
// the firmware it runs (a fleet on one release, so one manifest can name what comes next).
struct FleetDraws {
    std::string prefix;
    std::string short_text;
    std::map<std::string, uint32_t> versions;
};

FleetDraws DrawFleet(uint32_t seed) {
    std::mt19937 random(seed);
    FleetDraws fleet;
    const uint32_t longest = kMaxSerialChars - static_cast<uint32_t>(IndexTag(INT32_MAX).size());
    fleet.prefix = Text(random, kMinPrefixChars + Below(random, longest - kMinPrefixChars + 1), false);
    fleet.short_text = Text(random, Below(random, kShortTextChars + 1), true);
    for (const auto& [image, version] : DefaultFirmwareVersions()) {
        // Below the highest, so one above it is a version too.
        fleet.versions[image] = Coin(random) ? Below(random, UINT32_MAX) : version;
    }
    return fleet;
}

std::string DrawSerialNo(std::mt19937& random, const FleetDraws& fleet, int32_t index) {
    const std::string tag = IndexTag(index);
    const auto room = static_cast<uint32_t>(kMaxSerialChars - tag.size());
    if (Coin(random)) {
        const auto middle = static_cast<uint32_t>(room - fleet.prefix.size());
        return fleet.prefix + Text(random, Below(random, middle + 1), false) + tag;
    }
    return Text(random, Below(random, room + 1), false) + tag;
}

// The identification's ten-character serial-number text: item 20 cut short (unset), a text of
// its own, or the one the whole fleet shares.
std::optional<std::string> DrawShortText(std::mt19937& random, const FleetDraws& fleet) {
    switch (Below(random, 3)) {
        case 1:
            return Text(random, Below(random, kShortTextChars + 1), true);
        case 2:
            return fleet.short_text;
        default:
            return std::nullopt;
    }
}

void DrawIdentity(std::mt19937& random, const FleetDraws& fleet, int32_t index, DeviceOptions& device) {
    device.serial_no = DrawSerialNo(random, fleet, index);
    IdentityFreedoms& identity = device.identity;
    identity = IdentityFreedoms{};
    identity.info_serial_no = DrawShortText(random, fleet);
    identity.function_serial_no = DrawShortText(random, fleet);
    if (Coin(random)) {
        identity.name = Text(random, Below(random, kNameChars + 1), true);
    }
    if (Coin(random)) {
        identity.firmware = static_cast<uint32_t>(random());
    }
    if (Coin(random)) {
        identity.rights = static_cast<uint32_t>(random());
    }
    identity.uptime_start_s = Coin(random) ? Below(random, kMaxUptimeS) : 0;
    device.device_type =
        Coin(random) ? static_cast<uint16_t>(Below(random, kWordValues)) : DeviceOptions{}.device_type;
    device.firmware_versions = fleet.versions;
}

// Pieces from a byte to several frames, the pauses within one frame together inside the budget.
StreamPieces DrawPieces(std::mt19937& random, const FreedomBounds& bounds) {
    if (!Coin(random)) {
        return {};
    }
    StreamPieces pieces;
    pieces.max_bytes = static_cast<int32_t>(1 + Below(random, kMaxPieceBytes));
    const int32_t smallest = (pieces.max_bytes + 1) / 2;
    const int32_t per_frame = (Uecp::kMaxStuffedFrame + smallest - 1) / smallest + 1;
    pieces.pause_ms = UpTo(random, bounds.stream_pause_budget_ms / per_frame);
    return pieces;
}

std::vector<StateStep> DrawStatePath(std::mt19937& random, const FreedomBounds& bounds) {
    if (!Coin(random)) {
        return {StateStep{}};
    }
    std::vector<StateStep> path(Below(random, kMaxPathSteps + 1));
    for (StateStep& step : path) {
        step.state = static_cast<FwState>(Below(random, static_cast<uint32_t>(FwState::kFlashing) + 1));
        step.ms = step.state == FwState::kFlashing ? 0 : UpTo(random, bounds.state_step_max_ms);
    }
    return path;
}

void DrawFrames(std::mt19937& random, const FreedomBounds& bounds, ProtocolFreedoms& freedoms) {
    freedoms.answer_delay_ms = Coin(random) ? UpTo(random, bounds.answer_delay_max_ms) : 0;
    freedoms.stream_pieces = DrawPieces(random, bounds);
    if (Coin(random)) {
        freedoms.address = static_cast<uint16_t>(Below(random, kWordValues));
    }
    freedoms.wildcard_crc_every =
        Coin(random) ? static_cast<int32_t>(1 + Below(random, kMaxWildcardEvery)) : 0;
    freedoms.nack_extra.kind = static_cast<NackExtra::Kind>(Below(random, 3));
    freedoms.nack_extra.value = static_cast<uint8_t>(Below(random, kCounterValues));
    freedoms.reboot_unacknowledged = Coin(random);
}

void DrawStatus(std::mt19937& random, const FreedomBounds& bounds, DeviceOptions& device) {
    ProtocolFreedoms& freedoms = device.freedoms;
    freedoms.zero_total = Coin(random);
    freedoms.state_path = DrawStatePath(random, bounds);
    freedoms.flash_progress = static_cast<FlashProgress>(Below(random, 4));
    device.flash_ms = Coin(random) ? UpTo(random, bounds.flash_max_ms) : 0;
    device.erase_ms = Coin(random) ? UpTo(random, bounds.erase_max_ms) : 0;
    device.reboot_ms = UpTo(random, bounds.reboot_max_ms);
}

}  // namespace

FreedomBounds BoundsWithin(int32_t read_timeout_ms) {
    FreedomBounds bounds;
    bounds.late_count_max_ms = read_timeout_ms / kLateCountShare;
    bounds.ack_delay_max_ms = read_timeout_ms / kDelayShare;
    bounds.answer_delay_max_ms = read_timeout_ms / kDelayShare;
    bounds.stream_pause_budget_ms = read_timeout_ms / kStreamShare;
    return bounds;
}

void PickFreedoms(uint32_t seed, int32_t index, const FreedomBounds& bounds, DeviceOptions& device) {
    std::seed_seq seeds{seed, static_cast<uint32_t>(index)};
    std::mt19937 random(seeds);
    ProtocolFreedoms& freedoms = device.freedoms;
    freedoms = ProtocolFreedoms{};
    if (Coin(random)) {
        freedoms.own_sequence_start = Coin(random) ? kInStepStarts[Below(random, kInStepStarts.size())]
                                                   : static_cast<uint8_t>(Below(random, kCounterValues));
    }
    freedoms.fill_free_words = Coin(random);
    freedoms.echoed_fields = static_cast<EchoedFields>(Below(random, 3));
    freedoms.late_count_ms = Coin(random) ? UpTo(random, bounds.late_count_max_ms) : 0;
    device.faults.ack_delay_ms = Coin(random) ? UpTo(random, bounds.ack_delay_max_ms) : 0;
    DrawFrames(random, bounds, freedoms);
    DrawStatus(random, bounds, device);
    DrawIdentity(random, DrawFleet(seed), index, device);
}

}  // namespace sim
