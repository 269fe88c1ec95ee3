/*
 * Wraps a POSIX descriptor for writing, with an optional advisory lock taken on opening. The
 * object takes over the descriptor only once locking and positioning have succeeded, so a failed
 * open leaves it closed. Writes then continue from that position until Close.
 */
#include "frontend/WinFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "frontend/FileHelpers.h"

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

}  // namespace

WinFile::~WinFile() {
    Close();
}

bool WinFile::OpenWrite(const std::string& file_name, bool truncate, Sharing sharing) {
    Close();
    // Asked before the open, because O_CREAT makes the file exist; a file found missing needs no
    // seek to its end.
    const bool existed = FileExists(file_name);
    // Never O_TRUNC here: the file may be locked by another writer.
    const int fd = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        lastError = errno;
        return false;
    }
    const bool locked = sharing == Sharing::kShareWrite || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Only the lock holder may empty or position the file.
    const bool positioned =
        locked && (truncate ? ::ftruncate(fd, 0) == 0 : !existed || ::lseek(fd, 0, SEEK_END) >= 0);
    if (!positioned) {
        // Saved before close, which may overwrite errno.
        lastError = errno;
        ::close(fd);
        return false;
    }
    handle = fd;
    name = file_name;
    return true;
}

int32_t WinFile::Write(const void* bytes, int32_t count) {
    if (!IsOpen() || count <= 0) {
        return 0;
    }
    const char* next = static_cast<const char*>(bytes);
    int32_t written = 0;
    // One write call may take only part of the bytes, so the rest is offered again.
    while (written < count) {
        const ssize_t result = ::write(handle, next + written, static_cast<size_t>(count - written));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            // A result of zero sets no errno, so EIO stands in and the loop can't spin.
            lastError = result < 0 ? errno : EIO;
            break;
        }
        written += static_cast<int32_t>(result);
    }
    return written;
}

int64_t WinFile::GetPosition() const {
    return IsOpen() ? static_cast<int64_t>(::lseek(handle, 0, SEEK_CUR)) : -1;
}

// Shortening a file doesn't move the position; without the seek the next write would leave a gap
// of zero bytes.
bool WinFile::Truncate(int64_t size) {
    return IsOpen() && ::ftruncate(handle, static_cast<off_t>(size)) == 0 &&
           ::lseek(handle, static_cast<off_t>(size), SEEK_SET) >= 0;
}

void WinFile::Close() {
    if (IsOpen()) {
        ::close(handle);  // also releases the lock
        handle = kInvalidHandle;
    }
}
