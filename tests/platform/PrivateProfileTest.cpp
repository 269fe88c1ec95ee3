/*
 * Pins down how keys are read from and written to INI files, down to the byte. Many tests put a
 * file in place, write a key and compare the whole content, so comments, blank lines, line ends
 * and order are covered along with the value. Others look at the inode, the permissions and the
 * folder's entries, because a changed file is replaced by a new one instead of being edited in
 * place. A full disk is imitated by installing another write function, which has to be taken out
 * again before the next ordinary write.
 */
#include "platform/PrivateProfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

// Each test starts with a folder of its own; the file does not exist until Put or a write creates
// it.
class PrivateProfileTest : public ::testing::Test {
protected:
    void Put(const std::string& content) const { folder_.Write("tool.ini", content); }
    // Read as raw bytes, so carriage returns and a byte order mark show in the comparisons.
    std::string Content() const {
        std::ifstream file(file_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    testsupport::TempFolder folder_{"zel_profile"};
    // Built from folder_, so it has to be declared after it.
    std::string file_ = folder_.File("tool.ini");
};

TEST_F(PrivateProfileTest, MissingFileGivesTheDefaultAndWritingCreatesFileAndSection) {
    // The odd default cannot be mistaken for a stored value. Reading must not create the file
    // either.
    EXPECT_EQ(GetPrivateProfileString("settings", "port", "@@none@@", file_), "@@none@@");
    EXPECT_FALSE(fs::exists(file_));

    ASSERT_TRUE(WritePrivateProfileString("settings", "port", "6666", file_));
    ASSERT_TRUE(WritePrivateProfileString("files", "file1", "./bios.bin", file_));
    // Although written last, ip lands at the end of its own section, ahead of [files].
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
    // Finds the section and key of the first write once blanks are trimmed. The header keeps its
    // old spelling, while the key's line takes the spelling of this call.
    ASSERT_TRUE(WritePrivateProfileString("settings\t", " ip", "10.0.0.2", file_));
    EXPECT_EQ(Content(), "[ settings ]\n ip=10.0.0.2\n");  // one line, replaced
    EXPECT_EQ(GetPrivateProfileString(" settings", "ip ", "x", file_), "10.0.0.2");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "x", file_), "10.0.0.2");
}

TEST_F(PrivateProfileTest, WritingOneKeyKeepsEveryOtherLineAsItStands) {
    Put("; comment = kept\n[settings]\nip=1.2.3.4\n# another ; comment\nport=7\n\n[files]\nfile1=a.bin\n\n"
        "[other]\nx=1\n");
    // Replaces the line port=7 by PORT=6666: names match without case, the caller's spelling of
    // the key is stored, and the header stays as it was.
    ASSERT_TRUE(WritePrivateProfileString("SETTINGS", "PORT", "6666", file_));
    // A new key goes below the last filled line of its section, so the blank line before [other]
    // still separates the two.
    ASSERT_TRUE(WritePrivateProfileString("files", "active1", "1", file_));
    EXPECT_EQ(
        Content(),
        "; comment = kept\n[settings]\nip=1.2.3.4\n# another ; comment\nPORT=6666\n\n[files]\nfile1=a.bin\n"
        "active1=1\n\n[other]\nx=1\n");
}

TEST_F(PrivateProfileTest, AKeyWrittenWithTheValueItHasLeavesTheFileUntouched) {
    Put("[settings]\nip=10.0.0.1\n");
    // The inode number shows whether the file was replaced, which equal content could not tell.
    const auto inode = [this] {
        struct stat info {};
        EXPECT_EQ(stat(file_.c_str(), &info), 0);
        return info.st_ino;
    };
    const ino_t before = inode();
    // Counts as written although nothing had to change.
    EXPECT_TRUE(WritePrivateProfileString("settings", "ip", "10.0.0.1", file_).written);
    EXPECT_EQ(inode(), before);  // a rewrite replaces the file by a new one
    EXPECT_TRUE(WritePrivateProfileString("settings", "ip", "10.0.0.2", file_).written);
    EXPECT_NE(inode(), before);
    EXPECT_EQ(Content(), "[settings]\nip=10.0.0.2\n");
}

TEST_F(PrivateProfileTest, CrLfFileGetsCrLfLinesAndReadsWithoutTheCarriageReturn) {
    Put("[settings]\r\nip=1.2.3.4\r\n");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "", file_), "1.2.3.4");
    ASSERT_TRUE(WritePrivateProfileString("settings", "port", "1", file_));
    // An empty value still gets its line, and the header of a new section takes the file's CR LF
    // too.
    ASSERT_TRUE(WritePrivateProfileString("files", "file1", "", file_));
    EXPECT_EQ(Content(), "[settings]\r\nip=1.2.3.4\r\nport=1\r\n[files]\r\nfile1=\r\n");
}

TEST_F(PrivateProfileTest, NamesAndValuesThatWouldBreakTheFormatAreRefusedAndNothingIsWritten) {
    Put("[settings]\nip=1.2.3.4\n");
    // A line break in a value or name would add lines of its own; the first entry would start a
    // second [settings]. A "=" in a key would move the split between key and value, a leading ";"
    // or "[" would read as a comment or a header, and a "]" would end the section name early.
    // Names that are empty or all blanks leave nothing to look up.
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

TEST_F(PrivateProfileTest, FileThatCannotBeUsedFailsTheWriteWithItsReasonAndReadsAsDefault) {
    // A folder takes the file's name, so the path exists but is no file.
    fs::create_directories(file_);
    const platform::FileWriteResult on_folder = WritePrivateProfileString("settings", "ip", "1", file_);
    EXPECT_FALSE(on_folder.written);
    EXPECT_EQ(on_folder.reason, "not a regular file");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "d", file_), "d");
    // A write creates the file but not the folder above it, and the system's own error text is
    // passed on.
    const platform::FileWriteResult in_missing_folder =
        WritePrivateProfileString("settings", "ip", "1", (folder_.Path() / "missing" / "x.ini").string());
    EXPECT_FALSE(in_missing_folder.written);
    EXPECT_EQ(in_missing_folder.reason, "No such file or directory");
    // The device would accept the bytes, but it is not a regular file and must not be replaced by
    // one.
    EXPECT_FALSE(WritePrivateProfileString("settings", "ip", "1", "/dev/null"));
}

TEST_F(PrivateProfileTest, ByteOrderMarkIsReadPastAndKeptWithoutDuplicatingTheFirstSection) {
    // The UTF-8 byte order mark. Taken as part of the first line, it would hide the [settings]
    // header, and a write would add a second section of that name.
    const std::string mark = "\xEF\xBB\xBF";
    Put(mark + "[settings]\r\nip=1.2.3.4\r\n[files]\r\nfile1=a.bin\r\n");
    EXPECT_EQ(GetPrivateProfileString("settings", "ip", "x", file_), "1.2.3.4");
    ASSERT_TRUE(WritePrivateProfileString("settings", "ip", "5.6.7.8", file_));
    ASSERT_TRUE(WritePrivateProfileString("settings", "port", "6666", file_));
    EXPECT_EQ(Content(), mark + "[settings]\r\nip=5.6.7.8\r\nport=6666\r\n[files]\r\nfile1=a.bin\r\n");
}

// Global because the write function is installed as a plain function pointer and cannot carry
// state; a test sets it before installing the function.
ssize_t g_bytes_before_full_disk = 0;

// A disk that fills up after g_bytes_before_full_disk bytes of the next file.
ssize_t WriteUntilTheDiskIsFull(int fd, const void* bytes, size_t count) {
    if (g_bytes_before_full_disk <= 0) {
        errno = ENOSPC;
        return -1;
    }
    // Gives a short write first and the error on the next call, as a real disk may: with 10 bytes
    // left, a request for 40 writes 10, and the call after it returns -1 with ENOSPC.
    const ssize_t written =
        ::write(fd, bytes, std::min(count, static_cast<size_t>(g_bytes_before_full_disk)));
    g_bytes_before_full_disk -= written;
    return written;
}

// Sorted because directory_iterator promises no order.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PrivateProfileTest, FullDiskWhileWritingLeavesTheOldFileWholeAndSaysWhy) {
    const std::string old_content = "; kept\n[settings]\nip=1.2.3.4\nport=6666\n";
    Put(old_content);
    // The new content would be 40 bytes long, so the failure comes after a quarter of it.
    g_bytes_before_full_disk = 10;
    platform::SetFileWriteFunction(&WriteUntilTheDiskIsFull);
    const platform::FileWriteResult result = WritePrivateProfileString("settings", "ip", "10.0.0.1", file_);
    // Null brings back the ordinary writing, which the retry at the end depends on.
    platform::SetFileWriteFunction(nullptr);

    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, "No space left on device");
    EXPECT_EQ(Content(), old_content);
    // The half-written new file must be gone as well.
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"tool.ini"});
    ASSERT_TRUE(WritePrivateProfileString("settings", "ip", "10.0.0.1", file_));
    EXPECT_EQ(Content(), "; kept\n[settings]\nip=10.0.0.1\nport=6666\n");
}

TEST_F(PrivateProfileTest, ReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
    Put("[settings]\nip=1.2.3.4\n");
    // Differs from the 0644 a new file gets under the common umask 022, so a lost mode would show.
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    const std::string link = (folder_.Path() / "link.ini").string();
    // The target is relative and resolves from the link's own folder, so a write through the link
    // has to reach file_.
    fs::create_symlink("tool.ini", link);

    ASSERT_TRUE(WritePrivateProfileString("settings", "ip", "10.0.0.1", link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Content(), "[settings]\nip=10.0.0.1\n");
    struct stat status {};
    ASSERT_EQ(::stat(file_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    EXPECT_EQ(FolderEntries(folder_.Path()), (std::vector<std::string>{"link.ini", "tool.ini"}));

    // A new file gets what any new file gets.
    const std::string created = (folder_.Path() / "new.ini").string();
    ASSERT_TRUE(WritePrivateProfileString("settings", "ip", "1", created));
    // The umask can be read only by setting it, so it is put back at once. With 022 the mode
    // expected below is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat(created.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666U & ~mask);
}

}  // namespace
