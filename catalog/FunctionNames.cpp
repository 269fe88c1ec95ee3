/*
 * Translates function codes to names and back through one constant table. Both directions scan the
 * rows in order, by code in FindRow and by name in ParseFunctionCode, and a failed lookup yields
 * the invalid code or name instead of an error. The table has no state that changes, so calls may
 * come in any order.
 */
#include "catalog/FunctionNames.h"

#include <array>
#include <string>

#include "catalog/CatalogText.h"
#include "catalog/xml/TextCompare.h"

namespace CUECP {

namespace {

constexpr std::string_view kHexPrefix = "0x";

// The size is written out: with fewer than 38 rows the rest would become code 0 with an empty name
// and still be counted.
constexpr std::array<FunctionNameEntry, 38> kNames{{
    {0x00, "COMMON_INFO"},
    {0x01, "IP_ADDRESS"},
    {0x02, "NETMASK"},
    {0x03, "GATEWAY"},
    {0x04, "PORT"},
    {0x05, "MAC"},
    {0x10, "SNMP_MANAGER_IP"},
    {0x11, "ENABLE_SNMP_MANAGER"},
    {0x12, "COMMUNITY"},
    {0x13, "SYS_STRING"},
    {0x20, "SNTP_IP"},
    {0x21, "SNTP_UPDATE_INTERVALL"},
    {0x22, "TIMEZONE"},
    {0x23, "SYNCHRONISATION"},
    {0x24, "DATE"},
    {0x30, "MAILSERVER_IP"},
    {0x31, "EMAIL_ADDRESS"},
    {0x32, "EMAIL_USER_NAME"},
    {0x33, "EMAIL_USER_PASSWORD"},
    {0x40, "USER_NAME"},
    {0x41, "USER_PASSWORD"},
    {0x50, "DEVICETYPE"},
    {0x52, "SERIAL_NO"},
    {0x53, "CALIBRATION_DATE"},
    {0x54, "HW_REVISION"},
    {0x55, "ITEM_NO"},
    {0x56, "PRODUCTION_DATE"},
    {0x57, "CORR_VALUE"},
    {0x58, "DEFAULT_SETTINGS"},
    {0x59, "FW_VERSION"},
    {0x5A, "LAST_REBOOT"},
    {0x5B, "UPTIME"},
    {0x5D, "WARMSTART"},
    {0x60, "COLDSTART"},
    {0x61, "CUSTOMER_ID"},
    {0x62, "ZEL_NVRAM_DATA"},
    {0x63, "ZEL_POST_MESSAGE"},
    {0x64, "ZEL_DATA"},
}};

const FunctionNameEntry* FindRow(uint32_t code) {
    for (const FunctionNameEntry& entry : kNames) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::string_view GetFunctionName(uint32_t code) {
    const FunctionNameEntry* row = FindRow(code);
    return row != nullptr ? row->name : kInvalidFunctionName;
}

int32_t GetFunctionCount() {
    return static_cast<int32_t>(kNames.size());
}

FunctionNameEntry GetFunctionEntry(int32_t row) {
    // Rows 0 to 37 are valid; -1 and 38 both get the invalid entry.
    if (row < 0 || row >= GetFunctionCount()) {
        return {kInvalidFunctionCode, kInvalidFunctionName};
    }
    return kNames[static_cast<size_t>(row)];
}

uint8_t ParseFunctionCode(std::string_view text) {
    const std::string lowered = xml::ToLowerAscii(xml::TrimWhiteSpace(text));
    if (lowered.starts_with(kHexPrefix)) {
        const std::optional<uint32_t> code = ParseNumber(lowered);
        // The row is looked up with the full 32-bit number before the cast. Otherwise "0x101"
        // would be cut to 0x01 and pass as a valid code.
        if (code && FindRow(*code) != nullptr) {
            return static_cast<uint8_t>(*code);
        }
    }
    // A hex text without a row also gets here, but no name begins with "0x", so it ends as
    // invalid.
    for (const FunctionNameEntry& entry : kNames) {
        if (xml::EqualsNoCase(entry.name, lowered)) {
            return static_cast<uint8_t>(entry.code);
        }
    }
    return kInvalidFunctionCode;
}

}  // namespace CUECP
