#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// What a write came to; reason says why it failed ("No space left on device").
struct FileWriteResult {
    bool written = true;
    std::string reason;

    explicit operator bool() const { return written; }
};

// Gives file_name the content as a whole: the content goes into a new file beside it, is
// flushed to the disk and only then renamed over the old one, so a crash or a full disk never
// leaves the file empty or half written. The new file keeps the old one's permissions (and
// its owner where the process may set it); a symbolic link stays a link and its target is
// replaced. An existing file that this process may not write, or that is no regular file, is
// refused as writing it in place would be. On failure the old file is as it was.
FileWriteResult ReplaceFile(const std::string& file_name, std::string_view content);

// Replaces the function that writes the new file's bytes (tests make the disk fill up);
// nullptr restores ::write. Returns the function that was in force.
using FileWriteFunction = ssize_t (*)(int fd, const void* bytes, size_t count);
FileWriteFunction SetFileWriteFunction(FileWriteFunction write_function);

}  // namespace platform
