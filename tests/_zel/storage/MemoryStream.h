#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "_zel/storage/ZelStream.h"
#include "_zel/zel_Object/ZelResult.h"

namespace zeltest {

// A stream over a byte vector for tests: writes append, reads consume from the front. A read
// beyond the end gives ZelResult::kStreamMismatch. One Write or Read call (counted from 0)
// can be made to fail.
class MemoryStream : public ZelStream {
public:
    static constexpr int kNever = -1;

    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int Write(const void* bytes, uint32_t length) override {
        if (write_calls_++ == failing_write_) {
            return failure_code_;
        }
        const auto* first = static_cast<const uint8_t*>(bytes);
        bytes_.insert(bytes_.end(), first, first + length);
        return ZelResult::kOk;
    }

    int Read(void* bytes, uint32_t length) override {
        if (read_calls_++ == failing_read_) {
            return failure_code_;
        }
        if (length > bytes_.size() - read_position_) {
            return ZelResult::kStreamMismatch;
        }
        if (length != 0) {
            std::memcpy(bytes, bytes_.data() + read_position_, length);
        }
        read_position_ += length;
        return ZelResult::kOk;
    }

    void FailWrite(int call, int code) {
        failing_write_ = call;
        failure_code_ = code;
    }
    void FailRead(int call, int code) {
        failing_read_ = call;
        failure_code_ = code;
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Unread() const { return bytes_.size() - read_position_; }

private:
    std::vector<uint8_t> bytes_;
    size_t read_position_ = 0;
    int write_calls_ = 0;
    int read_calls_ = 0;
    int failing_write_ = kNever;
    int failing_read_ = kNever;
    int failure_code_ = 0;
};

}  // namespace zeltest
