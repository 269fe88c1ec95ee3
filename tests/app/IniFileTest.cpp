/*
 * Checks how CIniFile finds its file, falls back to defaults and reads numbers. ProgramIn sets the
 * program path from which the file name is derived, so each test works on a file of its own. A
 * missing key is written back with its default, while a key that is present is left as it stands,
 * even when its number cannot be read. The last test also follows the log file, because both move
 * to the user's folders when the program's folder cannot be written.
 */
#include "app/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "frontend/LogFile.h"
#include "platform/PrivateProfile.h"
#include "tests/app/TempFolder.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ScopedVariable.h"

namespace {

using testing_support::ProgramIn;
using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;
using testsupport::ReadOnlyFolder;
using testsupport::ScopedVariable;

TEST(IniFileTest, DefaultFileNameIsTheProgramPathWithIni) {
    const ProgramIn program("/opt/tools", "Updater.bin");
    EXPECT_EQ(CIniFile().GetFileName(), "/opt/tools/Updater.ini");
}

TEST(IniFileTest, MissingKeysGiveTheDefaultAndAreWrittenBack) {
    TempFolder folder;
    const ProgramIn program(folder.Path());
    CIniFile ini;
    EXPECT_EQ(ini.GetString("settings", "port", "6666"), "6666");
    EXPECT_EQ(ini.GetInt("files", "active1", 0), 0);
    EXPECT_EQ(ini.GetInt("files", "active2", -7), -7);
    // Reading alone has created the file. Numbers are stored as decimal text, and a new key joins
    // the section that already exists.
    EXPECT_EQ(ReadAll(folder.File("ZelFirmwareUpdate2.ini")),
              "[settings]\nport=6666\n[files]\nactive1=0\nactive2=-7\n");
}

TEST(IniFileTest, PresentValuesAreReturnedAndNothingIsWritten) {
    TempFolder folder;
    const ProgramIn program(folder.Path());
    const std::string content =
        "[settings]\nip=\nport=0x1A\n[files]\nactive3=0x1\nactive4=abc\nactive1=0X1F\n";
    WriteAll(folder.File("ZelFirmwareUpdate2.ini"), content);
    CIniFile ini;
    // An empty value counts as present, so it is returned as it is and the default is not used.
    EXPECT_EQ(ini.GetString("settings", "ip", "0.0.0.0"), "");
    EXPECT_EQ(ini.GetInt("settings", "port", 6666), 26);
    EXPECT_EQ(ini.GetInt("files", "active3", 0), 1);
    // Unreadable numbers count as their default.
    EXPECT_EQ(ini.GetInt("files", "active4", 0), 0);
    // The upper-case 0X prefix is not accepted, so the result is the default 5 and not 31.
    EXPECT_EQ(ini.GetInt("files", "active1", 5), 5);
    // The defaults used for unreadable numbers are not written back either, so the user's text
    // survives.
    EXPECT_EQ(ReadAll(ini.GetFileName()), content);
}

TEST(IniFileTest, StoredMarkerCountsAsMissingAndLongValuesAreCut) {
    TempFolder folder;
    const ProgramIn program(folder.Path());
    CIniFile ini;
    // Storing the marker itself makes the key look missing, so GetString returns the default and
    // replaces the marker in the file with it.
    ASSERT_TRUE(
        platform::WritePrivateProfileString("settings", "ip", CIniFile::kValueNotFound, ini.GetFileName()));
    EXPECT_EQ(ini.GetString("settings", "ip", "0.0.0.0"), "0.0.0.0");
    EXPECT_EQ(platform::GetPrivateProfileString("settings", "ip", "", ini.GetFileName()), "0.0.0.0");

    const std::string long_value(CIniFile::kMaxValueChars + 100, 'x');
    ASSERT_TRUE(platform::WritePrivateProfileString("files", "file1", long_value, ini.GetFileName()));
    // Only the returned value is checked for the cut: of the 100 characters too many, none may
    // come back.
    EXPECT_EQ(ini.GetString("files", "file1", ""), long_value.substr(0, CIniFile::kMaxValueChars));
}

// Hex and decimal follow different rules. Hex stops at the first character that is no hex digit,
// so "0x1G" gives 1 and "0xG" gives 0, and 0xFFFFFFFF becomes -1 as a 32-bit pattern. A decimal
// has to be valid as a whole, apart from blanks around it, so "12abc" and the too large 2147483648
// give no value.
TEST(IniFileTest, ParseIntReadsLowerCaseHexPrefixOrWholeDecimals) {
    const struct {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0x1F", 31},
        {"0x1f", 31},
        {"0x", 0},
        {"0x1G", 1},
        {"0xG", 0},
        {"0xFFFFFFFF", -1},
        {"0x7fffffff", 2147483647},
        {"12", 12},
        {"-3", -3},
        {" 42 ", 42},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0X1F", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"2147483648", std::nullopt},
        {"+-1", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(CIniFile::ParseInt(entry.text), entry.value) << entry.text;
    }
    EXPECT_EQ(CIniFile::FormatInt(-12), "-12");
    EXPECT_EQ(CIniFile::FormatInt(1), "1");
}

TEST(IniFileTest, SettingsAndLogOfAProgramInAReadOnlyFolderGoToTheUsersFolders) {
    TempFolder folder;
    const std::filesystem::path bin = folder.Path() / "bin";
    std::filesystem::create_directories(bin);
    const ProgramIn program(bin, "Updater.bin");
    const ReadOnlyFolder read_only(bin);
    // Both variables point into the temporary folder, so the test leaves the real settings and
    // logs of the user alone. Settings follow the config variable and the log follows the state
    // variable.
    const ScopedVariable config("XDG_CONFIG_HOME", folder.File("config"));
    const ScopedVariable state("XDG_STATE_HOME", folder.File("state"));

    CIniFile settings;
    EXPECT_EQ(settings.GetFileName(), folder.File("config/Updater/Updater.ini"));
    EXPECT_EQ(settings.GetString("settings", "port", "6666"), "6666");
    EXPECT_EQ(ReadAll(folder.File("config/Updater/Updater.ini")), "[settings]\nport=6666\n");

    EXPECT_EQ(GetLogFileName(), folder.File("state/Updater/Updater.log"));
    EXPECT_TRUE(WriteLogLine("S/N:1 (IP:h) - ARM - update OK").written);
    EXPECT_NE(ReadAll(folder.File("state/Updater/Updater.log")).find("S/N:1 (IP:h) - ARM - update OK\r\n"),
              std::string::npos);
    // The folder must stay empty, so a trial file left behind while testing for write access would
    // fail here too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bin), {}), 0);
}

}  // namespace
