/*
 * Checks the bounded queue that passes frames from a receiving thread to a reading one.
 * AddBounded() takes over each frame and drops the oldest when the queue is full, and TakeFirst()
 * hands frames back in arrival order, or null when there are none. A reader may block in
 * WaitForFrame() until a frame, a stop request or the time-out ends the wait. The thread tests
 * depend on the order in which flags are set and read.
 */
#include "uecp/FrameDataListCS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<FrameData> FrameWithSequence(int sequence) {
    auto frame = std::make_unique<FrameData>();
    frame->sequence = static_cast<uint8_t>(sequence);
    return frame;
}

std::vector<int> TakeAll(FrameDataListCS& list) {
    std::vector<int> sequences;
    while (auto frame = list.TakeFirst()) {
        sequences.push_back(frame->sequence);
    }
    return sequences;
}

TEST(FrameDataListCS, KeepsTheNewestFramesInArrivalOrder) {
    FrameDataListCS list;
    // One frame too many, so exactly frame 0 is pushed out and 1 up to kMaxFrames remain. The
    // numbers travel in a single byte, so total must not exceed 256.
    const int total = FrameDataListCS::kMaxFrames + 1;
    for (int i = 0; i < total; ++i) {
        list.AddBounded(FrameWithSequence(i));
    }
    EXPECT_EQ(list.Count(), FrameDataListCS::kMaxFrames);

    std::vector<int> expected;
    for (int i = 1; i < total; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(TakeAll(list), expected);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.TakeFirst(), nullptr);
}

TEST(FrameDataListCS, ClearAndDestructionReleaseQueuedFrames) {
    // Leaks here show up under the address sanitizer.
    FrameDataListCS list;
    list.AddBounded(FrameWithSequence(1));
    list.AddBounded(FrameWithSequence(2));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clearing removes the frames but keeps the slots.
    EXPECT_EQ(list.SlotCount(), 16);
    // Left in the queue on purpose, so the destructor has a frame to release.
    list.AddBounded(FrameWithSequence(3));
}

// Frames carry a running number in their bytes; the sequence byte alone would wrap.
std::unique_ptr<FrameData> NumberedFrame(uint32_t number) {
    auto frame = std::make_unique<FrameData>();
    frame->Assign(reinterpret_cast<const uint8_t*>(&number), sizeof(number));
    return frame;
}

uint32_t NumberOf(const FrameData& frame) {
    uint32_t number = 0;
    frame.CopyOut(reinterpret_cast<uint8_t*>(&number), sizeof(number));
    return number;
}

TEST(FrameDataListCS, ReceiverAndReaderThreadsNeverReorderFrames) {
    constexpr uint32_t kFrames = 20000;
    FrameDataListCS list;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (uint32_t i = 0; i < kFrames; ++i) {
            list.AddBounded(NumberedFrame(i));
        }
        done = true;
    });

    // Frames may be dropped while the reader lags, but what it takes must keep rising and
    // the last frame is never lost.
    int64_t previous = -1;
    // Collected in a flag and checked after the join, so the loop always drains the queue first.
    bool rising = true;
    for (;;) {
        // Must be read before TakeFirst(). Read afterwards, the last frame could arrive between an
        // empty take and the check, and the loop would end without it.
        const bool finished = done;
        auto frame = list.TakeFirst();
        if (frame == nullptr) {
            if (finished) {
                break;
            }
            std::this_thread::yield();
            continue;
        }
        const uint32_t number = NumberOf(*frame);
        // The comparison is made in 64 bits, so the starting value -1 is below frame number 0.
        rising = rising && number > previous;
        previous = number;
    }
    receiver.join();
    EXPECT_TRUE(rising);
    EXPECT_EQ(previous, kFrames - 1);
}

TEST(FrameDataListCS, WaitEndsOnArrivalOnStopOrAfterTheTimeOut) {
    constexpr int32_t kNeverMs = 30000;  // the waits below must end by an event long before
    FrameDataListCS list;
    std::atomic<bool> stop{false};

    EXPECT_FALSE(list.WaitForFrame(1, stop));

    // The frame may arrive before or during the wait, and both must give true. Waiting does not
    // take the frame, which is why TakeFirst() still finds it.
    std::thread receiver([&] { list.AddBounded(FrameWithSequence(7)); });
    EXPECT_TRUE(list.WaitForFrame(kNeverMs, stop));
    receiver.join();
    EXPECT_EQ(list.TakeFirst()->sequence, 7);

    std::thread canceller([&] {
        // The flag is set before the wake-up, so a woken waiter already sees the request to stop.
        stop = true;
        list.WakeWaiters();
    });
    EXPECT_FALSE(list.WaitForFrame(kNeverMs, stop));
    // The flag is already set by now, so this wait must end without another wake-up.
    list.WaitForStop(kNeverMs, stop);
    canceller.join();
}

}  // namespace
