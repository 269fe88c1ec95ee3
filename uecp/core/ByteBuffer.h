#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Growable owned byte array with a hexadecimal text form ("0A,FF,1B").
class ByteBuffer {
public:
    ByteBuffer() = default;
    // Resizes to size, then copies the bytes in when given.
    explicit ByteBuffer(int32_t size, const uint8_t* bytes = nullptr);
    virtual ~ByteBuffer() = default;

    ByteBuffer(const ByteBuffer&) = default;
    ByteBuffer& operator=(const ByteBuffer&) = default;
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    int32_t Size() const { return static_cast<int32_t>(bytes_.size()); }
    // Null exactly when the buffer is empty.
    uint8_t* Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const uint8_t* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }

    // Keeps the first min(old, new) bytes; added bytes are zero; a negative size counts as 0.
    void Resize(int32_t size);
    void Free();
    // Grows to count when smaller (never shrinks) and copies the bytes to the start.
    bool Assign(const uint8_t* bytes, int32_t count);
    bool Append(const uint8_t* bytes, int32_t count);
    // False when the buffer holds fewer than count bytes.
    bool CopyOut(uint8_t* destination, int32_t count) const;

    std::string ToHexText(char separator = ',', bool upper_case = true) const;
    // Replaces the content on success; leaves the buffer unchanged on failure.
    bool FromHexText(std::string_view text, char separator = ',');

    bool operator==(const ByteBuffer& other) const { return bytes_ == other.bytes_; }

private:
    std::vector<uint8_t> bytes_;
};
