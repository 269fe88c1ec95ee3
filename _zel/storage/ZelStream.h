#pragma once

#include <cstdint>
#include <string>

class ZelMemBuffer;

// The framework's abstract byte stream. Concrete streams supply Write and Read; each returns a
// result code, and one that is not negative counts as the whole field done.
// Framework objects store themselves as blocks: a 4-byte little-endian length, then the bytes.
// A text block holds the text and its terminating zero, counted in the length.
class ZelStream {
public:
    ZelStream() = default;
    ZelStream(const ZelStream&) = delete;
    ZelStream& operator=(const ZelStream&) = delete;
    virtual ~ZelStream() = default;

    virtual int Write(const void* bytes, uint32_t length) = 0;
    virtual int Read(void* bytes, uint32_t length) = 0;

    // ZelResult::kOk or the failing code; nothing after a failed step is written.
    int WriteBlock(const void* bytes, uint32_t length);
    // Reads one block into the buffer (created with the block's size when it is not created,
    // resized otherwise); returns the result of the final Read or the failing code.
    int ReadBlock(ZelMemBuffer& buffer);
    // Reads one text block; ZelResult::kStreamMismatch for an empty block or one without its
    // terminating zero. The text is changed only on success.
    int ReadString(std::string& text);
};
