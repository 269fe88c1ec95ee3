#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t kPermissionBits = 07777;
// Names left by a process that crashed are skipped, never removed: they may be another's.
constexpr int kNewNameAttempts = 100;

std::atomic<FileWriteFunction> g_write{&::write};

FileWriteResult Failed(int error) {
    return {false, std::strerror(error)};
}

// The new file until it has been renamed into place; closed and removed when it goes.
struct NewFile {
    ~NewFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!name.empty()) {
            ::unlink(name.c_str());
        }
    }

    int fd = -1;
    std::string name;
};

bool CreateBeside(const std::string& target, NewFile& file) {
    for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
        std::string name = target + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            file.fd = fd;
            file.name = std::move(name);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool WriteWhole(int fd, std::string_view content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t count = g_write.load()(fd, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

std::string LinkTarget(const std::string& file_name) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file_name, error)) {
        return file_name;
    }
    const std::filesystem::path target = std::filesystem::weakly_canonical(file_name, error);
    return error ? file_name : target.string();
}

}  // namespace

FileWriteResult ReplaceFile(const std::string& file_name, std::string_view content) {
    const std::string target = LinkTarget(file_name);
    struct stat old_file {};
    const bool existed = ::stat(target.c_str(), &old_file) == 0;
    if (existed && !S_ISREG(old_file.st_mode)) {
        return {false, "not a regular file"};
    }
    if (existed && ::access(target.c_str(), W_OK) != 0) {
        return Failed(errno);
    }
    NewFile file;
    if (!CreateBeside(target, file)) {
        return Failed(errno);
    }
    if (existed) {
        // Only root may give the file away; anyone else keeps it as their own.
        if (::fchown(file.fd, old_file.st_uid, old_file.st_gid) != 0 && errno != EPERM) {
            return Failed(errno);
        }
        if (::fchmod(file.fd, old_file.st_mode & kPermissionBits) != 0) {
            return Failed(errno);
        }
    }
    if (!WriteWhole(file.fd, content) || ::fsync(file.fd) != 0) {
        return Failed(errno);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 || ::rename(file.name.c_str(), target.c_str()) != 0) {
        return Failed(errno);
    }
    // Whether the rename itself outlives a crash decides only between two whole files.
    file.name.clear();
    return {};
}

FileWriteFunction SetFileWriteFunction(FileWriteFunction write_function) {
    return g_write.exchange(write_function != nullptr ? write_function : &::write);
}

}  // namespace platform
