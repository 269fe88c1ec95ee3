/*
 * Tests the send queue and the receiving side of UECP_IO without a device. MemoryTransport
 * supplies raw reads and writes backed by memory, so the base class's own loop does the real work
 * between Send and the line, and between the line and the sink. The tests choose how the line
 * behaves, send or let bytes arrive, and then check results, written bytes and error counts;
 * mutex_ guards what the loop and the test share.
 */
#include "io/UECP_IO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <vector>

#include "io/TCP_ConnectionParams.h"
#include "tests/io/FrameCollector.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A transport whose line is memory: the base class's loop drains its send queue into
// `written` and pumps `incoming` into the frame assembler.
class MemoryTransport : public UECP_IO {
public:
    // Chooses RawWrite's answer: kOk takes everything offered, kStalled takes nothing without
    // being an error, and kBroken fails the write.
    enum class Line { kOk, kStalled, kBroken };

    explicit MemoryTransport(FrameReader* sink) : UECP_IO(sink) {}
    // Stops the loop while the overrides it calls still belong to a live object; by the time the
    // base class's destructor runs they are gone.
    ~MemoryTransport() override { Close(true); }

    ResultCode Open(const UECP_IO_ConnectionParams& params) {
        // Must come before SetOpen, because SetParams refuses an open transport. If it fails,
        // nothing has been started.
        const ResultCode set = SetParams(params);
        if (set != Result::kOk) {
            return set;
        }
        SetOpen(true);
        Start();
        return Result::kOk;
    }
    void Close(bool /*immediate*/) override {
        Stop();
        SetOpen(false);
    }
    int32_t RawWrite(const uint8_t* bytes, int32_t count) override {
        const std::lock_guard lock(mutex_);
        if (line_ == Line::kStalled) {
            // 0 says that no byte was taken this time, so the bytes remain in the queue for a
            // later attempt.
            return 0;
        }
        if (line_ == Line::kBroken) {
            return kRawWriteBroken;
        }
        // One entry per accepted write, which lets a test see how the loop cut up the queue.
        pieces_.push_back(count);
        written_.insert(written_.end(), bytes, bytes + count);
        wrote_.notify_all();
        return count;
    }
    int32_t RawRead(uint8_t* buffer, int32_t size) override {
        const std::lock_guard lock(mutex_);
        if (read_fails_) {
            // The failure happens once and leaves incoming_ alone, so the next read delivers the
            // bytes.
            read_fails_ = false;
            return kRawReadFailed;
        }
        // Never more than the buffer holds; an empty line gives 0, which is not a failure.
        const auto count = std::min(static_cast<size_t>(size), incoming_.size());
        std::copy_n(incoming_.begin(), count, buffer);
        incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<long>(count));
        return static_cast<int32_t>(count);
    }
    void OnSendError() override {
        const std::lock_guard lock(mutex_);
        ++send_errors_;
    }
    void OnReadError() override {
        const std::lock_guard lock(mutex_);
        ++read_errors_;
    }

    void SetLine(Line line) {
        const std::lock_guard lock(mutex_);
        line_ = line;
    }
    void Arrive(const Bytes& bytes, bool fail_first_read) {
        const std::lock_guard lock(mutex_);
        // Set under the same lock as the bytes, so the loop cannot read them before it meets the
        // failure.
        read_fails_ = fail_first_read;
        incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
    }
    bool WaitWritten(size_t count) {
        std::unique_lock lock(mutex_);
        return wrote_.wait_for(lock, std::chrono::seconds(10), [&] { return written_.size() >= count; });
    }
    Bytes Written() {
        const std::lock_guard lock(mutex_);
        return written_;
    }
    std::vector<int32_t> Pieces() {
        const std::lock_guard lock(mutex_);
        return pieces_;
    }
    int SendErrors() {
        const std::lock_guard lock(mutex_);
        return send_errors_;
    }
    int ReadErrors() {
        const std::lock_guard lock(mutex_);
        return read_errors_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wrote_;
    Line line_ = Line::kOk;
    bool read_fails_ = false;
    Bytes written_;
    std::vector<int32_t> pieces_;
    std::deque<uint8_t> incoming_;
    int send_errors_ = 0;
    int read_errors_ = 0;
};

class QueuedSend : public testing::Test {
protected:
    // A short send time-out keeps the tests that expect one quick.
    QueuedSend() : transport_(&sink_) { params_.send_timeout = 30; }

    // Declared before transport_, which holds its address: members are destroyed in reverse order,
    // so the transport closes while the sink still exists.
    FrameCollector sink_;
    MemoryTransport transport_;
    TCP_ConnectionParams params_{"127.0.0.1", 1};
};

TEST_F(QueuedSend, NotOpenGives3) {
    const uint8_t byte = 1;
    EXPECT_EQ(transport_.Send(&byte, 1), Result::kDeviceNotOpen);
}

TEST_F(QueuedSend, QueueDrainsInChunksOfAtMost256Bytes) {
    // This send is meant to succeed, so a slow machine must not run into the fixture's 30 ms.
    params_.send_timeout = 10000;
    ASSERT_EQ(transport_.Open(params_), Result::kOk);
    Bytes bytes(1000);
    std::iota(bytes.begin(), bytes.end(), 0);
    ASSERT_EQ(transport_.Send(bytes.data(), static_cast<int32_t>(bytes.size())), Result::kOk);
    // No waiting needed: Send returns kOk only once the queued bytes have been written.
    EXPECT_EQ(transport_.Written(), bytes);
    // 3 * 256 = 768, which leaves 232 of the 1000 bytes for the last piece.
    EXPECT_EQ(transport_.Pieces(), std::vector<int32_t>({256, 256, 256, 232}));
}

TEST_F(QueuedSend, StalledLineTimesOutThenTheFullQueueRefuses) {
    transport_.SetLine(MemoryTransport::Line::kStalled);
    ASSERT_EQ(transport_.Open(params_), Result::kOk);
    const Bytes full(UECP_IO::kSendQueueBytes, 0x42);
    // Fills the queue to its last byte. The time-out means only that the bytes did not leave in
    // time, not that they were discarded.
    EXPECT_EQ(transport_.Send(full.data(), static_cast<int32_t>(full.size())), Result::kSendTimeout);
    const uint8_t one_more = 0x43;
    EXPECT_EQ(transport_.Send(&one_more, 1), Result::kSendBufferFull);

    // The queued bytes stayed queued and leave once the line moves again.
    transport_.SetLine(MemoryTransport::Line::kOk);
    ASSERT_TRUE(transport_.WaitWritten(full.size()));
    // Exactly the first block: the refused 0x43 was not queued.
    EXPECT_EQ(transport_.Written(), full);

    transport_.ResetSendQueue();
    transport_.SetLine(MemoryTransport::Line::kStalled);
    EXPECT_EQ(transport_.Send(full.data(), static_cast<int32_t>(full.size())), Result::kSendTimeout);
    transport_.ResetSendQueue();
    EXPECT_EQ(transport_.Send(full.data(), 1), Result::kSendTimeout);  // room again after the reset
}

TEST_F(QueuedSend, BrokenLineReportsSendError) {
    transport_.SetLine(MemoryTransport::Line::kBroken);
    ASSERT_EQ(transport_.Open(params_), Result::kOk);
    const uint8_t byte = 1;
    // The sender learns only that its time ran out; the break itself is reported through
    // OnSendError. The number of attempts within that time is left open, hence at least one.
    EXPECT_EQ(transport_.Send(&byte, 1), Result::kSendTimeout);
    EXPECT_GE(transport_.SendErrors(), 1);
}

TEST_F(QueuedSend, ReceivedBytesBecomeFramesAndAFailedReadEndsOnlyThatPass) {
    ASSERT_EQ(transport_.Open(params_), Result::kOk);
    // The first read fails, and a later pass picks up the same bytes. The leading 0x00 lies
    // outside a frame and is dropped.
    transport_.Arrive({0x00, 0xFE, 0x01, 0xFF}, true);
    ASSERT_TRUE(sink_.WaitForFrames(1));
    EXPECT_EQ(sink_.Frames(), std::vector<Bytes>({{0xFE, 0x01, 0xFF}}));
    EXPECT_EQ(transport_.ReadErrors(), 1);
}

TEST_F(QueuedSend, SetParamsWhileOpenKeepsTheOldOnes) {
    ASSERT_EQ(transport_.Open(params_), Result::kOk);
    TCP_ConnectionParams other("10.0.0.1", 2);
    EXPECT_EQ(transport_.SetParams(other), Result::kDeviceAlreadyOpen);
    // Casting to a reference throws if the stored parameters are of another kind, so the test
    // fails instead of reading a wrong type. Port 1 is the fixture's.
    EXPECT_EQ(dynamic_cast<const TCP_ConnectionParams&>(*transport_.GetParams()).port, 1);
    transport_.Close(true);
    EXPECT_EQ(transport_.SetParams(other), Result::kOk);
    EXPECT_EQ(dynamic_cast<const TCP_ConnectionParams&>(*transport_.GetParams()).port, 2);
}

TEST_F(QueuedSend, SinkCanBeSwappedWhileFramesArrive) {
    FrameCollector second;
    ASSERT_EQ(transport_.Open(params_), Result::kOk);
    transport_.Arrive({0xFE, 0x01, 0xFF}, false);
    // The first frame must have arrived before the swap, otherwise it could go to either sink.
    ASSERT_TRUE(sink_.WaitForFrames(1));
    transport_.SetSink(&second);
    EXPECT_EQ(transport_.GetSink(), &second);
    transport_.Arrive({0xFE, 0x02, 0xFF}, false);
    ASSERT_TRUE(second.WaitForFrames(1));
    EXPECT_EQ(sink_.Frames().size(), 1u);
}

}  // namespace
