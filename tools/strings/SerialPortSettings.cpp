#include "tools/strings/SerialPortSettings.h"

#include <array>
#include <cstdio>

#include "uecp/core/ByteBuffer.h"

namespace {

constexpr size_t kDefinitionChars = 40;

}  // namespace

bool SerialPortSettings::SetDefault(uint32_t baud_rate) {
    dcb = SerialDcb{};
    dcb.length = SerialDcb::kBytes;
    std::array<char, kDefinitionChars> definition{};
    std::snprintf(definition.data(), definition.size(), "baud=%u parity=N data=8 stop=1", baud_rate);
    return BuildSerialDcb(definition.data(), dcb);
}

std::string SerialPortSettings::ToText() const {
    return dcb.ToBytes().ToHexText();
}

bool SerialPortSettings::FromText(std::string_view text) {
    ByteBuffer bytes;
    return bytes.FromHexText(text) && dcb.FromBytes(bytes);
}
