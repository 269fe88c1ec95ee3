#pragma once

#include <cstdint>
#include <string>

// A file opened for writing, closed by the destructor.
class WinFile {
public:
    // Who else may write while the file is open. Denying is an advisory lock (flock) that
    // other copies of the program honour; a file locked by another counts as not openable.
    enum class Sharing { kDenyWrite, kShareWrite };

    WinFile() = default;
    ~WinFile();
    WinFile(const WinFile&) = delete;
    WinFile& operator=(const WinFile&) = delete;

    // Opens name for writing, creating it when missing: emptied with truncate, else
    // positioned at its end. Closes a file still open first.
    bool OpenWrite(const std::string& file_name, bool truncate, Sharing sharing);
    // Writes count bytes at the current position; the number of bytes written.
    int32_t Write(const void* bytes, int32_t count);
    // The current position; -1 when no file is open.
    int64_t GetPosition() const;
    // Cuts the file back to size bytes and moves there, to take back a partial write.
    bool Truncate(int64_t size);
    void Close();
    bool IsOpen() const { return handle != kInvalidHandle; }
    // Name of the file opened last; kept after closing.
    const std::string& GetName() const { return name; }
    // The system's error number of the last open or write that failed (EWOULDBLOCK: another
    // writer holds the lock); 0 when none failed.
    int GetLastError() const { return lastError; }

private:
    static constexpr int kInvalidHandle = -1;

    std::string name;
    int handle = kInvalidHandle;
    int lastError = 0;
};
