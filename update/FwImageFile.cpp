#include "update/FwImageFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor (and so drops its lock) on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool LoadFile(std::vector<uint8_t>& bytes, const std::string& path) {
    // Non-blocking so that a FIFO under the name cannot stall the job; only regular files load.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0 || flock(file.Get(), LOCK_SH | LOCK_NB) != 0) {
        return false;
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const auto length = static_cast<size_t>(info.st_size);
    bytes.assign(length, 0);
    const ssize_t count = read(file.Get(), bytes.data(), length);
    return count >= 0 && static_cast<size_t>(count) == length;
}
