/*
 * Keeps a byte queue in one fixed block: writes append at write_pos_, reads take from read_pos_,
 * and both wrap at capacity_. The two positions are equal when the ring is empty and when it is
 * full, so used_ is what tells these apart. Read copies through Peek and then moves read_pos_.
 * Nothing here locks.
 */
#include "io/RingBuffer.h"

#include <algorithm>
#include <cstring>

RingBuffer::RingBuffer(int32_t capacity) {
    Allocate(capacity);
}

void RingBuffer::Reset() {
    write_pos_ = 0;
    read_pos_ = 0;
    used_ = 0;
}

void RingBuffer::Allocate(int32_t size) {
    Reset();
    storage_.Free();
    capacity_ = std::max(size, 0);
    storage_.Resize(capacity_);
}

bool RingBuffer::Write(const uint8_t* bytes, int32_t count) {
    if (bytes == nullptr || count < 0 || count > Free()) {
        return false;
    }
    // Returning here also keeps a ring of capacity 0 away from the modulo by capacity_ below.
    if (count == 0) {
        return true;
    }
    // The copy splits at the end of storage: with capacity 8, write_pos_ 6 and count 5, first is
    // 2, the other 3 bytes go to the start, and write_pos_ becomes 3.
    const int32_t first = std::min(count, capacity_ - write_pos_);
    std::memcpy(storage_.Data() + write_pos_, bytes, static_cast<size_t>(first));
    std::memcpy(storage_.Data(), bytes + first, static_cast<size_t>(count - first));
    write_pos_ = (write_pos_ + count) % capacity_;
    used_ += count;
    return true;
}

bool RingBuffer::Peek(uint8_t* destination, int32_t count) const {
    if (destination == nullptr || count < 0 || count > used_) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const int32_t first = std::min(count, capacity_ - read_pos_);
    std::memcpy(destination, storage_.Data() + read_pos_, static_cast<size_t>(first));
    std::memcpy(destination + first, storage_.Data(), static_cast<size_t>(count - first));
    return true;
}

bool RingBuffer::Read(uint8_t* destination, int32_t count) {
    if (count < 0 || count > used_) {
        return false;
    }
    if (destination != nullptr && !Peek(destination, count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    read_pos_ = (read_pos_ + count) % capacity_;
    used_ -= count;
    return true;
}
