#pragma once

#include <cstdint>

// Leads every piece of the image item: four words, each most significant byte first,
// directly followed by the chunk's bytes.
struct FwChunkHeader {
    static constexpr int32_t kBytes = 16;
    // A header and a full chunk fill exactly one 220-byte piece of the data channel.
    static constexpr int32_t kMaxChunkBytes = 204;

    uint32_t imageId = 0;
    uint32_t totalSize = 0;  // of the whole image file
    uint32_t offset = 0;     // of this chunk's first byte in the image
    uint32_t flashAddress = 0;

    // Writes the kBytes wire bytes to out.
    void Store(uint8_t* out) const;
};
