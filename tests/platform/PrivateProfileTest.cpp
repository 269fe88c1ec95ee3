#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zel_profile_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = (folder_ / "tool.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Put(const std::string& content) const { std::ofstream(file_, std::ios::binary) << content; }
    std::string Content() const {
        std::ifstream file(file_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path folder_;
    std::string file_;
};

TEST_F(PrivateProfileTest, MissingFileGivesTheDefaultAndWritingCreatesFileAndSection) {
    EXPECT_EQ(GetPrivateProfileString("settings", "port", "@@none@@", file_), "@@none@@");
    EXPECT_FALSE(fs::exists(file_));

    ASSERT_TRUE(WritePrivateProfileString("settings", "port", "6666", file_));
    ASSERT_TRUE(WritePrivateProfileString("files", "file1", "./bios.bin", file_));
    ASSERT_TRUE(WritePrivateProfileString("settings", "ip", "10.0.0.1", file_));
    EXPECT_EQ(Content(), "[settings]\nport=6666\nip=10.0.0.1\n[files]\nfile1=./bios.bin\n");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "", file_), "10.0.0.1");
}

TEST_F(PrivateProfileTest, NamesMatchWithoutCaseAndBlanksAroundNamesAndValuesAreDropped) {
    Put("; tool settings\n[ Settings ]\n  IP =  192.168.1.20  \nport=\n[files]\nfile1=a.bin\n");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "x", file_), "192.168.1.20");
    EXPECT_EQ(GetPrivateProfileString("SETTINGS", "Ip", "x", file_), "192.168.1.20");
    // Present but empty is not missing.
    EXPECT_EQ(GetPrivateProfileString("settings", "port", "x", file_), "");
    // A key of another section is not found.
    EXPECT_EQ(GetPrivateProfileString("settings", "file1", "x", file_), "x");
    EXPECT_EQ(GetPrivateProfileString("nothing", "ip", "x", file_), "x");
}

// Found by fuzzing: a key written with blanks around its name could not be read back under
// that name, and every further write added another line for it.
TEST_F(PrivateProfileTest, NamesGivenWithBlanksAroundThemFindTheirLines) {
    ASSERT_TRUE(WritePrivateProfileString(" settings ", "ip ", "10.0.0.1", file_));
    ASSERT_TRUE(WritePrivateProfileString("settings\t", " ip", "10.0.0.2", file_));
    EXPECT_EQ(Content(), "[ settings ]\n ip=10.0.0.2\n");  // one line, replaced
    EXPECT_EQ(GetPrivateProfileString(" settings", "ip ", "x", file_), "10.0.0.2");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "x", file_), "10.0.0.2");
}

TEST_F(PrivateProfileTest, WritingOneKeyKeepsEveryOtherLineAsItStands) {
    Put("; comment = kept\n[settings]\nip=1.2.3.4\n# another ; comment\nport=7\n\n[files]\nfile1=a.bin\n\n"
        "[other]\nx=1\n");
    ASSERT_TRUE(WritePrivateProfileString("SETTINGS", "PORT", "6666", file_));
    ASSERT_TRUE(WritePrivateProfileString("files", "active1", "1", file_));
    EXPECT_EQ(
        Content(),
        "; comment = kept\n[settings]\nip=1.2.3.4\n# another ; comment\nPORT=6666\n\n[files]\nfile1=a.bin\n"
        "active1=1\n\n[other]\nx=1\n");
}

TEST_F(PrivateProfileTest, CrLfFileGetsCrLfLinesAndReadsWithoutTheCarriageReturn) {
    Put("[settings]\r\nip=1.2.3.4\r\n");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "", file_), "1.2.3.4");
    ASSERT_TRUE(WritePrivateProfileString("settings", "port", "1", file_));
    ASSERT_TRUE(WritePrivateProfileString("files", "file1", "", file_));
    EXPECT_EQ(Content(), "[settings]\r\nip=1.2.3.4\r\nport=1\r\n[files]\r\nfile1=\r\n");
}

TEST_F(PrivateProfileTest, NamesAndValuesThatWouldBreakTheFormatAreRefusedAndNothingIsWritten) {
    Put("[settings]\nip=1.2.3.4\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"settings", "ip", "1.1.1.1\n[settings]\nip=6.6.6.6"},
        {"settings", "ip", "a\rb"},
        {"settings", "a=b", "1"},
        {"settings", "", "1"},
        {"settings", "  ", "1"},
        {"settings", ";ip", "1"},
        {"settings", "[ip", "1"},
        {"set]tings", "ip", "1"},
        {"", "ip", "1"},
        {"sett\nings", "ip", "1"},
    };
    for (const auto& entry : refused) {
        EXPECT_FALSE(WritePrivateProfileString(entry.section, entry.key, entry.value, file_))
            << entry.section << "/" << entry.key;
    }
    EXPECT_EQ(Content(), "[settings]\nip=1.2.3.4\n");
}

TEST_F(PrivateProfileTest, FileThatCannotBeUsedFailsTheWriteAndReadsAsDefault) {
    fs::create_directories(file_);
    EXPECT_FALSE(WritePrivateProfileString("settings", "ip", "1", file_));
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "d", file_), "d");
    EXPECT_FALSE(WritePrivateProfileString("settings", "ip", "1", (folder_ / "missing" / "x.ini").string()));
}

}  // namespace
