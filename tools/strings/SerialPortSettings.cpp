/*
 * Fills the settings block with defaults and converts it to and from hexadecimal text, through
 * SerialDcb and ByteBuffer.
 */
#include "tools/strings/SerialPortSettings.h"

#include "uecp/core/ByteBuffer.h"

bool SerialPortSettings::SetDefault(uint32_t baud_rate) {
    return BuildDefaultSerialDcb(baud_rate, dcb);
}

std::string SerialPortSettings::ToText() const {
    return dcb.ToBytes().ToHexText();
}

bool SerialPortSettings::FromText(std::string_view text) {
    ByteBuffer bytes;
    return bytes.FromHexText(text) && dcb.FromBytes(bytes);
}
