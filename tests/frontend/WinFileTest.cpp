/*
 * Checks on real files in a temporary folder how WinFile opens for writing: appending or
 * truncating, moving from one file to the next, and giving way to an advisory lock held elsewhere.
 * ForeignLock takes that lock through a descriptor of its own, and the tests read the file back by
 * name to see what reached it.
 */
#include "frontend/WinFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/app/TempFolder.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;

// Another writer holding the advisory lock, as a second copy of the program would.
class ForeignLock {
public:
    explicit ForeignLock(const std::string& file_name) : fd_(::open(file_name.c_str(), O_RDWR | O_CLOEXEC)) {
        // An flock lock belongs to one opening of the file, so this one conflicts with other
        // openings even inside the same process. LOCK_NB makes a failed attempt leave locked_
        // false instead of blocking the test.
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~ForeignLock() { Release(); }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

    bool Locked() const { return locked_; }
    void Release() {
        // Closing the descriptor drops the lock, and -1 turns the destructor's second Release into
        // a no-op. locked_ keeps its value, so Locked tells only how the constructor fared.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
    bool locked_ = false;
};

TEST(WinFileTest, AppendsToAnExistingFileOrEmptiesItWithTruncate) {
    TempFolder folder;
    const std::string name = folder.File("data.bin");
    WriteAll(name, std::string(100, 'a'));

    WinFile file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.OpenWrite(name, false, WinFile::Sharing::kDenyWrite));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("bc", 2), 2);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetName(), name);
    EXPECT_EQ(ReadAll(name), std::string(100, 'a') + "bc");

    ASSERT_TRUE(file.OpenWrite(name, true, WinFile::Sharing::kDenyWrite));
    // Read before any write or close: the file is emptied by the opening itself.
    EXPECT_EQ(ReadAll(name), "");
    EXPECT_EQ(file.Write("xyz", 3), 3);
    // A second open closes the first.
    ASSERT_TRUE(file.OpenWrite(folder.File("new.bin"), false, WinFile::Sharing::kDenyWrite));
    EXPECT_EQ(ReadAll(name), "xyz");
    EXPECT_EQ(file.GetName(), folder.File("new.bin"));
    file.Close();
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_FALSE(file.OpenWrite(folder.File("no/such/folder.bin"), false, WinFile::Sharing::kDenyWrite));
}

TEST(WinFileTest, FileLockedByAnotherWriterIsNotOpenedNorEmptied) {
    TempFolder folder;
    const std::string name = folder.File("data.log");
    WriteAll(name, "kept");
    ForeignLock other(name);
    ASSERT_TRUE(other.Locked());

    WinFile file;
    EXPECT_FALSE(file.OpenWrite(name, true, WinFile::Sharing::kDenyWrite));
    EXPECT_FALSE(file.IsOpen());
    // Truncation was asked for, so the surviving content shows that a refused open does not empty
    // the file first.
    EXPECT_EQ(ReadAll(name), "kept");
    // Sharing the file with other writers needs no lock.
    EXPECT_TRUE(file.OpenWrite(name, false, WinFile::Sharing::kShareWrite));
    file.Close();

    other.Release();
    EXPECT_TRUE(file.OpenWrite(name, false, WinFile::Sharing::kDenyWrite));
}

}  // namespace
