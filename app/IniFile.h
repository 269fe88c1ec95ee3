#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Typed access to the settings file beside the program. Reading a missing key gives the
// caller's default and writes it into the file, so the first read completes the file.
// Changed values are written by the owner through platform::WritePrivateProfileString
// with GetFileName.
class CIniFile {
public:
    // Stands for a missing key, so that a present empty value can be told from it.
    static constexpr std::string_view kValueNotFound = "@@value_not_found@@";
    // Longest value text handed out; longer values are cut.
    static constexpr size_t kMaxValueChars = 8191;

    // Uses the default file name: the program's own path with the extension ".ini", or that
    // name in the user's configuration folder when the program's folder cannot take it.
    CIniFile();

    const std::string& GetFileName() const { return fileName; }

    std::string GetString(std::string_view section, std::string_view key, std::string_view default_value);
    // A stored text that is no number counts as the default (and is left as it stands).
    int32_t GetInt(std::string_view section, std::string_view key, int32_t default_value);

    static std::string FormatInt(int32_t value);
    // "0x" (lower-case x only) and hexadecimal digits up to the first other character, taken
    // as a signed 32-bit value; otherwise a whole decimal number. Nothing when unreadable.
    static std::optional<int32_t> ParseInt(std::string_view text);

    // The message when the settings could not be written back.
    static std::string NotSavedText(const std::string& file_name, const std::string& reason);

private:
    std::string fileName;
    bool writeDefaults = true;  // never changed by the application
};
