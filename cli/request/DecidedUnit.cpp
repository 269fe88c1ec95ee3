/*
 * Words the refusal when the unit now answering at an address differs in serial number or device
 * type from the one its update was decided on.
 */
#include "cli/request/DecidedUnit.h"

#include "tools/PrintableText.h"

std::string OtherUnitReason(const DecidedUnit& decided, const std::string& serial_no,
                            std::optional<uint16_t> device_type) {
    if (decided.serialNo.empty()) {
        return {};
    }
    // Types count only when both sides have one: 5 against 7 differs, 5 against none leaves the
    // decision to the serial number.
    const bool other_type = decided.deviceType && device_type && *decided.deviceType != *device_type;
    // Both read from data item 20 the same way: like with like, byte for byte.
    if (serial_no == decided.serialNo && !other_type) {
        return {};
    }
    std::string reason = "another device answers at this address: serial number " + PrintableText(serial_no);
    if (other_type) {
        reason += ", device type " + std::to_string(*device_type);
    }
    reason += ", not " + PrintableText(decided.serialNo);
    if (other_type) {
        reason += ", device type " + std::to_string(*decided.deviceType);
    }
    return reason + " as read when its update was decided; nothing was sent";
}
