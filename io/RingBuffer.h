#pragma once

#include <cstdint>

#include "uecp/core/ByteBuffer.h"

// Fixed-capacity byte ring. Writes are all or nothing; reads and peeks never go past Used.
class RingBuffer {
public:
    explicit RingBuffer(int32_t capacity = 0);
    virtual ~RingBuffer() = default;
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    void Reset();
    // Drops the content and the storage; a size above 0 gets new storage of that size.
    void Allocate(int32_t size);
    bool Write(const uint8_t* bytes, int32_t count);
    bool Peek(uint8_t* destination, int32_t count) const;
    // Consumes count bytes, copying them out first when a destination is given.
    bool Read(uint8_t* destination, int32_t count);

    int32_t Used() const { return used_; }
    int32_t Free() const { return capacity_ - used_; }
    int32_t Capacity() const { return capacity_; }

private:
    int32_t write_pos_ = 0;
    int32_t read_pos_ = 0;
    int32_t capacity_ = 0;
    int32_t used_ = 0;
    ByteBuffer storage_;
};
