/*
 * Keeps a resizable block of bytes and streams it as the object's type and name followed by one
 * length-prefixed block. Create and the stream's ReadBlock get their storage through Resize, the
 * one place that allocates. size_ counts the bytes in use and stays at or below capacity_, the
 * bytes allocated.
 */
#include "_zel/memory/ZelMemBuffer.h"

#include <algorithm>
#include <limits>
#include <new>

#include "_zel/storage/ZelStream.h"
#include "_zel/zel_Object/ZelResult.h"
#include "_zel/zel_Object/ZelTrace.h"

namespace {
constexpr const char* kModule = "_zel/memory/zel_MemBuffer";
}  // namespace

ZelObjectType ZelMemBuffer::GetType() const {
    return ZelType::kMemBuffer;
}

void ZelMemBuffer::Destroy() {
    size_ = 0;
    capacity_ = 0;
    data_.reset();
    ZelObject::Destroy();
}

int ZelMemBuffer::WriteToStream(ZelStream& stream) {
    const int result = ZelObject::WriteToStream(stream);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    // With no storage allocated this passes a null pointer and length 0, so the block is just its
    // length field.
    return stream.WriteBlock(data_.get(), size_);
}

int ZelMemBuffer::ReadFromStream(ZelStream& stream) {
    const int result = ZelObject::ReadFromStream(stream);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    return stream.ReadBlock(*this);
}

int ZelMemBuffer::Create(uint32_t size) {
    Destroy();
    // Destroy has just cleared the created flag, so this is true only if a subclass override says
    // otherwise.
    if (IsCreated()) {
        ZelReportError(ZelResult::kWrongState, kModule, __LINE__);
        return ZelResult::kWrongState;
    }
    SetName("");
    SetCreated(true);
    // The result is judged by size_: Destroy left it at 0 and a failed Resize leaves it there.
    // Create(0) succeeds without allocating, as 0 fits a capacity of 0.
    Resize(size);
    if (size_ != size) {
        Destroy();
        return ZelResult::kOutOfMemory;
    }
    return ZelResult::kOk;
}

int ZelMemBuffer::Resize(uint32_t size) {
    if (size <= capacity_) {
        size_ = size;
        return ZelResult::kOk;
    }
    // Rounded up in 64 bits: a size near 4 GiB would otherwise wrap to a tiny capacity.
    const uint64_t capacity = (uint64_t{size} + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    std::unique_ptr<uint8_t[]> data;
    // Size 65 gives (65 + 63) / 64 * 64 = 128. Sizes above 4294967232 round up to 4 GiB, which
    // capacity_ cannot hold, so data stays null and the call fails.
    if (capacity <= std::numeric_limits<uint32_t>::max()) {
        data.reset(new (std::nothrow) uint8_t[capacity]());
    }
    if (data == nullptr) {
        ZelTrace("ZelMemBuffer: malloc failed \n!");
        return ZelResult::kOutOfMemory;
    }
    // The old block is replaced only after the copy, so a failure above leaves the buffer as it
    // was.
    if (data_ != nullptr) {
        std::copy_n(data_.get(), size_, data.get());
    }
    data_ = std::move(data);
    capacity_ = static_cast<uint32_t>(capacity);
    size_ = size;
    return ZelResult::kOk;
}
