#pragma once

#include <cstdint>
#include <memory>

#include "_zel/zel_Object/ZelObject.h"

// Growable block of bytes with the object lifetime. Storage comes in 64-byte granules and
// never shrinks, so repeated reads into one buffer reallocate only for a larger block.
// No lock: users serialise.
class ZelMemBuffer : public ZelObject {
public:
    static constexpr uint32_t kBlockBytes = 64;

    ZelMemBuffer() = default;
    ~ZelMemBuffer() override = default;

    ZelObjectType GetType() const override;
    using ZelObject::Create;
    void Destroy() override;
    // The object's stream form, then one block with the bytes in use.
    int WriteToStream(ZelStream& stream) override;
    // Checks the type and reads the name, then reads the data block into this buffer; a
    // buffer that was not created is created by that read, which empties its name.
    int ReadFromStream(ZelStream& stream) override;

    // Starts from a destroyed buffer: created, empty name, size bytes in use (zero-filled).
    // ZelResult::kOutOfMemory (and destroyed) when the storage cannot be had.
    int Create(uint32_t size);
    // Sets the size in use; grows the storage when needed (new bytes are zero, the bytes in
    // use are kept), never shrinks it. ZelResult::kOutOfMemory and unchanged when the
    // storage cannot be had.
    int Resize(uint32_t size);

    uint8_t* GetData() { return data_.get(); }
    const uint8_t* GetData() const { return data_.get(); }
    uint32_t GetSize() const { return size_; }
    uint32_t GetCapacity() const { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> data_;  // exists exactly while capacity_ is not 0
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};
