#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits a fuzz input into a few control bytes taken from the front and the rest as payload,
// so one target can reach several variants of its code under test.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // 0 once the input is used up.
    uint8_t TakeByte() {
        if (size_ == 0) {
            return 0;
        }
        const uint8_t byte = *data_;
        ++data_;
        --size_;
        return byte;
    }

    // Up to count bytes from the front (fewer when the input ends first).
    std::string_view TakeText(size_t count) {
        const size_t taken = count < size_ ? count : size_;
        const std::string_view text(reinterpret_cast<const char*>(data_), taken);
        data_ += taken;
        size_ -= taken;
        return text;
    }

    std::string_view Rest() { return TakeText(size_); }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};
