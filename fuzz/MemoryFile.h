#pragma once

#include <string>
#include <string_view>

// An anonymous in-memory file holding the given bytes, reachable by a path for code that
// only reads files by name; removed when the object goes.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view content);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Empty when the file could not be made.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
