#include "sim/RandomFreedoms.h"

#include <array>
#include <random>

#include "sim/OptionText.h"

namespace sim {
namespace {

constexpr int32_t kLateCountShare = 3;
constexpr int32_t kAckDelayShare = 30;
constexpr uint32_t kCounterValues = 256;
// Starts that run in step with the updater's counter by chance (it begins at 0, and 254 meets
// its wrap), beside any other.
constexpr std::array<uint8_t, 3> kInStepStarts = {0, 1, 254};

// Every pick uses the generator's raw output, whose sequence the standard fixes, so a seed
// names the same device with every standard library.
uint32_t Below(std::mt19937& random, uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(random() % bound);
}

bool Coin(std::mt19937& random) {
    return Below(random, 2) == 1;
}

}  // namespace

FreedomBounds BoundsWithin(int32_t read_timeout_ms) {
    return FreedomBounds{read_timeout_ms / kLateCountShare, read_timeout_ms / kAckDelayShare};
}

void PickFreedoms(uint32_t seed, const FreedomBounds& bounds, DeviceOptions& device) {
    std::mt19937 random(seed);
    ProtocolFreedoms& freedoms = device.freedoms;
    freedoms = ProtocolFreedoms{};
    if (Coin(random)) {
        freedoms.own_sequence_start = Coin(random) ? kInStepStarts[Below(random, kInStepStarts.size())]
                                                   : static_cast<uint8_t>(Below(random, kCounterValues));
    }
    freedoms.fill_free_words = Coin(random);
    freedoms.echoed_fields = static_cast<EchoedFields>(Below(random, 3));
    freedoms.late_count_ms =
        Coin(random)
            ? static_cast<int32_t>(Below(random, static_cast<uint32_t>(bounds.late_count_max_ms) + 1))
            : 0;
    device.faults.ack_delay_ms =
        Coin(random) ? static_cast<int32_t>(Below(random, static_cast<uint32_t>(bounds.ack_delay_max_ms) + 1))
                     : 0;
}

std::string FreedomsText(const DeviceOptions& device) {
    const ProtocolFreedoms& freedoms = device.freedoms;
    std::string text;
    const auto add = [&text](const std::string& option) { text += (text.empty() ? "" : " ") + option; };
    if (freedoms.own_sequence_start) {
        add("--own-sequence " + std::to_string(*freedoms.own_sequence_start));
    }
    if (freedoms.fill_free_words) {
        add("--fill-free-words");
    }
    if (freedoms.echoed_fields != EchoedFields::kEchoed) {
        add("--echoed-fields " + std::string(EchoedFieldsName(freedoms.echoed_fields)));
    }
    if (freedoms.late_count_ms > 0) {
        add("--late-count-ms " + std::to_string(freedoms.late_count_ms));
    }
    if (device.faults.ack_delay_ms > 0) {
        add("--ack-delay-ms " + std::to_string(device.faults.ack_delay_ms));
    }
    return text.empty() ? "none" : text;
}

}  // namespace sim
