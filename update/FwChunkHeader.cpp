#include "update/FwChunkHeader.h"

#include "update/BigEndian.h"

void FwChunkHeader::Store(uint8_t* out) const {
    fw::StoreBe32(out, imageId);
    fw::StoreBe32(out + 4, totalSize);
    fw::StoreBe32(out + 8, offset);
    fw::StoreBe32(out + 12, flashAddress);
}
