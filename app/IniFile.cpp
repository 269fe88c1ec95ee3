/*
 * Reads settings as text or integers, turning a missing key into the caller's default and storing
 * it. Integers go through the text path, so GetInt fills in missing keys as well.
 */
#include "app/IniFile.h"

#include <cctype>

#include "frontend/FileHelpers.h"
#include "frontend/NumberText.h"
#include "platform/PrivateProfile.h"

namespace {

constexpr std::string_view kHexPrefix = "0x";
constexpr uint32_t kHexDigitBits = 4;

uint32_t HexDigitValue(char digit) {
    const int lower = std::tolower(static_cast<unsigned char>(digit));
    // Needs a hexadecimal digit, which ParseInt checks first: 'C' becomes 'c' and gives 2 + 10 =
    // 12.
    return static_cast<uint32_t>(std::isdigit(lower) != 0 ? lower - '0' : lower - 'a' + 10);
}

}  // namespace

CIniFile::CIniFile() : fileName(OwnFileName(".ini", platform::OwnFileKind::kSettings)) {}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view default_value) {
    std::string text = platform::GetPrivateProfileString(section, key, kValueNotFound, fileName);
    if (text.size() > kMaxValueChars) {
        text.resize(kMaxValueChars);
    }
    if (text != kValueNotFound) {
        return text;
    }
    if (writeDefaults) {
        platform::WritePrivateProfileString(section, key, default_value, fileName);
    }
    return std::string(default_value);
}

int32_t CIniFile::GetInt(std::string_view section, std::string_view key, int32_t default_value) {
    // A missing key comes back as the formatted default and parses normally; value_or covers a
    // stored text that is unreadable.
    return ParseInt(GetString(section, key, FormatInt(default_value))).value_or(default_value);
}

std::string CIniFile::NotSavedText(const std::string& file_name, const std::string& reason) {
    return "settings not saved (" + reason + "): " + file_name + "\r\n";
}

std::string CIniFile::FormatInt(int32_t value) {
    return std::to_string(value);
}

std::optional<int32_t> CIniFile::ParseInt(std::string_view text) {
    if (text.starts_with(kHexPrefix)) {
        uint32_t value = 0;
        for (const char digit : text.substr(kHexPrefix.size())) {
            if (std::isxdigit(static_cast<unsigned char>(digit)) == 0) {
                break;
            }
            // "0x1F" gives 1, then 1 * 16 + 15 = 31. Past eight digits the leading ones are
            // shifted out.
            value = (value << kHexDigitBits) | HexDigitValue(digit);
        }
        // "0xFFFFFFFF" becomes -1, and "0x" without digits gives 0.
        return static_cast<int32_t>(value);
    }
    return ParseDecimalInt32(text);
}
