/*
 * Lays the four words back to back, so out needs room for kBytes.
 */
#include "update/FwChunkHeader.h"

#include "uecp/core/BigEndian.h"

void FwChunkHeader::Store(uint8_t* out) const {
    Uecp::StoreBe32(out, imageId);
    Uecp::StoreBe32(out + 4, totalSize);
    Uecp::StoreBe32(out + 8, offset);
    Uecp::StoreBe32(out + 12, flashAddress);
}
