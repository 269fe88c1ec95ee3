/*
 * Implements a byte array around one vector, bytes_, whose size is the buffer's length. The
 * constructor sizes through Resize and copies through Assign, which itself calls Resize when it
 * has to grow. ToHexText and FromHexText reverse each other when given the same separator, and
 * parsing takes digits of either case.
 */
#include "uecp/core/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

constexpr size_t kCharsPerByte = 3;  // two digits and a separator (none after the last)

}  // namespace

ByteBuffer::ByteBuffer(int32_t size, const uint8_t* bytes) {
    Resize(size);
    if (bytes != nullptr) {
        Assign(bytes, size);
    }
}

void ByteBuffer::Resize(int32_t size) {
    if (size <= 0) {
        Free();
        return;
    }
    bytes_.resize(static_cast<size_t>(size), 0);
}

void ByteBuffer::Free() {
    bytes_.clear();
    // clear() alone keeps the capacity; this asks the vector to give the memory back.
    bytes_.shrink_to_fit();
}

bool ByteBuffer::Assign(const uint8_t* bytes, int32_t count) {
    if (count <= 0) {
        return true;
    }
    // Assigning 2 bytes to a buffer of 5 leaves the last 3 and the size as they were.
    if (Size() < count) {
        Resize(count);
    }
    std::memcpy(bytes_.data(), bytes, static_cast<size_t>(count));
    return true;
}

bool ByteBuffer::Append(const uint8_t* bytes, int32_t count) {
    if (count < 0) {
        return false;
    }
    if (count > 0) {
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    }
    return true;
}

bool ByteBuffer::CopyOut(uint8_t* destination, int32_t count) const {
    if (count < 0 || Size() < count) {
        return false;
    }
    std::copy_n(bytes_.begin(), count, destination);
    return true;
}

std::string ByteBuffer::ToHexText(char separator, bool upper_case) const {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes_.size() * kCharsPerByte);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        if (i > 0) {
            text.push_back(separator);
        }
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

bool ByteBuffer::FromHexText(std::string_view text, char separator) {
    if (text.empty()) {
        Free();
        return true;
    }
    // n bytes take 3n - 1 characters: "0A,FF,1B" has 8, so (8 + 1) / 3 = 3. A trailing separator,
    // as in "0A,", fails the check below because 4 is no multiple of 3.
    const size_t count = (text.size() + 1) / kCharsPerByte;
    if (text.size() + 1 != count * kCharsPerByte) {
        return false;
    }
    // Parsing into a local vector keeps bytes_ intact until every pair has passed.
    std::vector<uint8_t> parsed(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kCharsPerByte;
        const int high = HexDigitValue(text[at]);
        const int low = HexDigitValue(text[at + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The last pair has no separator, so the index test also prevents reading past the text.
        if (i + 1 < count && text[at + 2] != separator) {
            return false;
        }
        parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    bytes_ = std::move(parsed);
    return true;
}
