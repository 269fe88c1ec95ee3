/*
 * Copies the bytes into an anonymous memory file and publishes a path to its descriptor.
 */
#include "fuzz/MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

MemoryFile::MemoryFile(std::string_view content) {
    fd_ = memfd_create("fuzz-input", 0);
    if (fd_ < 0) {
        return;
    }
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t count = write(fd_, content.data() + written, content.size() - written);
        if (count <= 0) {
            // Leaves the path empty, which marks the failure; the destructor still closes the
            // descriptor.
            return;
        }
        written += static_cast<size_t>(count);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}
