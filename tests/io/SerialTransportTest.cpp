/*
 * Runs the serial transport against a pseudo-terminal: the transport opens the slave by its COM
 * number, while the test reads and writes raw bytes on the master as the device would. The tests
 * cover traffic in both directions, failed opens, the open callback, a hang-up and closing under
 * load. Received frames arrive on the transport's own thread, so the tests wait on the
 * FrameCollector before they compare. The terminal and the collector are declared before the
 * transport, so they outlive it when a test ends.
 */
#include "io/Serial_UECP_IO_2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/SerialDevicePath.h"
#include "tests/io/FakeModemControl.h"
#include "tests/io/FrameCollector.h"
#include "tests/io/LoopbackPeer.h"
#include "tests/support/PseudoTerminal.h"
#include "uecp/core/UecpFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int16_t kPtyCom = 7;
// No terminal is set up for this number, so opening it fails.
constexpr int16_t kMissingCom = 8;
// A pseudo-terminal pair; the transport opens the slave as COM kPtyCom, the test plays the
// device on the master.
class PseudoTerminal : public testsupport::PseudoTerminal {
public:
    PseudoTerminal() : testsupport::PseudoTerminal(kPtyCom) {}
};

Bytes Frame(std::initializer_list<uint8_t> message, uint8_t sequence) {
    UECPMessage request;
    // The copy does not check sizes, so the message has to fit into request.data.
    std::copy(message.begin(), message.end(), request.data.begin());
    request.length = static_cast<int32_t>(message.size());
    // Stuffing can make a frame longer than its message, so the buffer starts at the largest
    // possible size and is then cut to the length BuildFrame returns.
    Bytes raw(Uecp::kMaxStuffedFrame);
    raw.resize(static_cast<size_t>(BuildFrame(request, sequence, raw.data())));
    return raw;
}

SIO_ConnectionParams PtyParams(uint32_t baud_rate) {
    SIO_ConnectionParams params(kPtyCom, baud_rate);
    params.send_timeout = 5000;
    return params;
}

TEST(SerialTransport, FramesTravelBothWaysAtTheBlockSettings) {
    PseudoTerminal pty;
    FrameCollector received;
    Serial_UECP_IO_2 transport(&received);
    SIO_ConnectionParams params = PtyParams(19200);
    // Only parity and stop bits are named, so the 19200 from PtyParams stays in the block and is
    // checked on the line below.
    ASSERT_TRUE(BuildSerialDcb("parity=O stop=2", params.dcb));
    ASSERT_EQ(transport.Open(params), Result::kOk);
    EXPECT_TRUE(transport.IsOpen());

    termios line{};
    // The master reports the slave's settings. A pseudo-terminal forces 8 data bits and
    // clears PARENB itself, so the odd-parity choice shows only in PARODD.
    ASSERT_EQ(tcgetattr(pty.Master(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B19200));
    EXPECT_NE(line.c_cflag & PARODD, 0u);
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);

    // 0xFE and 0xFF must be stuffed inside a frame, and 0x0A and 0x0D are bytes a terminal left in
    // its usual text mode could translate. Getting the same bytes on the master shows that the
    // line is raw.
    const Bytes request = Frame({0x2D, 0xFD, 0xFE, 0xFF, 0x0A, 0x0D}, 0xFF);
    ASSERT_EQ(transport.Send(request.data(), static_cast<int32_t>(request.size())), Result::kOk);
    FrameCollector at_device;
    AutoFrameBuffer device_assembler(&at_device);
    ASSERT_TRUE(ReadFrames(pty.Master(), device_assembler, at_device, 1));
    EXPECT_EQ(at_device.Frames(), std::vector<Bytes>({request}));

    const Bytes ack = Frame({0x18, 0x00}, 0xFF);
    const Bytes answer = Frame({0x2D, 0x05, 0x4B, 0x4B, 0x00, 0x00, 0x11, 0x0A}, 0xFF);
    Bytes both = ack;
    // Both frames go out in one write, so the receiving side has to find the boundary itself and
    // keep the order.
    both.insert(both.end(), answer.begin(), answer.end());
    ASSERT_TRUE(WriteAll(pty.Master(), both));
    ASSERT_TRUE(received.WaitForFrames(2));
    EXPECT_EQ(received.Frames(), std::vector<Bytes>({ack, answer}));
}

struct OpenFailureCase {
    friend void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    int16_t port;
    uint32_t baud_rate;
    bool hold_first;  // another transport holds the line already
};

class SerialOpenFailure : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(SerialOpenFailure, Gives8AndLeavesNothingOpen) {
    const OpenFailureCase& c = GetParam();
    PseudoTerminal pty;
    FrameCollector received;
    Serial_UECP_IO_2 holder(&received);
    if (c.hold_first) {
        ASSERT_EQ(holder.Open(PtyParams(9600)), Result::kOk);
    }
    Serial_UECP_IO_2 transport(&received);
    // Counted after the holder has opened, so its descriptors are part of the baseline and only a
    // leak by the failed open can change the number.
    const int descriptors = OpenDescriptorCount();
    SIO_ConnectionParams params = PtyParams(c.baud_rate);
    params.port = c.port;
    EXPECT_EQ(transport.Open(params), Result::kConnect);
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    // Nothing stays half-open: the same transport opens once the line can be used.
    if (c.hold_first) {
        holder.Close(true);
    }
    // The retry uses the good port and rate instead of the row's own, so it succeeds in the
    // MissingDevice and UnsupportedBitRate rows too.
    EXPECT_EQ(transport.Open(PtyParams(9600)), Result::kOk);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialOpenFailure,
                         testing::Values(OpenFailureCase{"MissingDevice", kMissingCom, 9600, false},
                                         OpenFailureCase{"UnsupportedBitRate", kPtyCom, 14400, false},
                                         OpenFailureCase{"LineAlreadyInUse", kPtyCom, 9600, true}),
                         [](const testing::TestParamInfo<OpenFailureCase>& case_info) {
                             return case_info.param.name;
                         });

TEST(SerialTransport, OpenTwiceGives4AndReopensAfterClose) {
    PseudoTerminal pty;
    FrameCollector received;
    Serial_UECP_IO_2 transport(&received);
    ASSERT_EQ(transport.Open(PtyParams(9600)), Result::kOk);
    EXPECT_EQ(transport.Open(PtyParams(9600)), Result::kDeviceAlreadyOpen);
    // The refused second Open must not disturb the connection that is already there.
    EXPECT_TRUE(transport.IsOpen());
    transport.Close(false);
    EXPECT_FALSE(transport.IsOpen());
    ASSERT_EQ(transport.Open(PtyParams(9600)), Result::kOk);
    // A frame that arrives after the reopen shows that the receive thread runs again, which the
    // result of Open alone would not.
    const Bytes frame = Frame({0x18, 0x00}, 1);
    ASSERT_TRUE(WriteAll(pty.Master(), frame));
    ASSERT_TRUE(received.WaitForFrames(1));
}

// A pseudo-terminal has no modem-control signals (the other tests open it with the default
// block, which drops DTR and RTS); the fake shows what a real line is told.
TEST(SerialTransport, OpenSetsDtrAndRtsAsTheBlockSays) {
    PseudoTerminal pty;
    FrameCollector received;
    Serial_UECP_IO_2 transport(&received);
    SIO_ConnectionParams params = PtyParams(9600);
    // Only DTR is enabled. RTS keeps the default, disabled, which is why the second expected call
    // drops it.
    params.dcb.flags |= SerialDcb::kControlEnable << SerialDcb::kDtrControlShift;
    const FakeModemControl fake;
    ASSERT_EQ(transport.Open(params), Result::kOk);
    EXPECT_EQ(fake.Calls(),
              std::vector<FakeModemControl::Call>({{TIOCMBIS, TIOCM_DTR}, {TIOCMBIC, TIOCM_RTS}}));
}

TEST(SerialTransport, ALineThatRefusesItsModemSignalsGives8AndIsClosedAgain) {
    PseudoTerminal pty;
    FrameCollector received;
    Serial_UECP_IO_2 transport(&received);
    const int descriptors = OpenDescriptorCount();
    {
        // The fake lasts only for this block, so the Open at the end works on the pseudo-terminal
        // itself.
        const FakeModemControl gone(EIO);
        EXPECT_EQ(transport.Open(PtyParams(9600)), Result::kConnect);
    }
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(transport.Open(PtyParams(9600)), Result::kOk);
}

struct Reports {
    std::mutex mutex;
    std::vector<ResultCode> results;
    // A static function fits the plain callback pointer, and user_data brings the object back. The
    // lock allows the call to come from another thread than the test's.
    static void Record(UECP_IO* /*transport*/, int32_t /*event*/, ResultCode result, void* user_data) {
        auto* self = static_cast<Reports*>(user_data);
        const std::lock_guard lock(self->mutex);
        self->results.push_back(result);
    }
};

TEST(SerialTransport, OpenInThreadCallsBackOnlyWhenTheThreadRuns) {
    PseudoTerminal pty;
    FrameCollector received;
    Reports reports;
    SIO_ConnectionParams params = PtyParams(9600);
    params.open_in_thread = 1;
    params.callback = &Reports::Record;
    params.user_data = &reports;

    Serial_UECP_IO_2 opened(&received);
    ASSERT_EQ(opened.Open(params), Result::kOk);
    params.port = kMissingCom;
    Serial_UECP_IO_2 missing(&received);
    // A missing device is noticed inside Open, so the caller gets the error directly and no
    // callback follows.
    EXPECT_EQ(missing.Open(params), Result::kConnect);
    // There is no wait before the comparison, so the callback must have been made by the time the
    // Open calls returned. The lock is declared last and therefore released before the transports
    // are destroyed.
    const std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.results, std::vector<ResultCode>({Result::kOk}));
}

TEST(SerialTransport, HangUpOfTheLineIsReportedOnceAndEndsTheThread) {
    auto pty = std::make_unique<PseudoTerminal>();
    FrameCollector received;
    Serial_UECP_IO_2 transport(&received);
    ASSERT_EQ(transport.Open(PtyParams(9600)), Result::kOk);
    pty->HangUp();
    // Waiting here ties the report to the hang-up and not to the Close that follows, which must
    // not add a second one.
    ASSERT_TRUE(received.WaitForDisconnect());
    transport.Close(true);
    EXPECT_EQ(received.Disconnected(), 1);
}

TEST(SerialTransport, ClosingWhileTheReceiveThreadIsBusyIsSafe) {
    constexpr int kRounds = 8;
    PseudoTerminal pty;
    // Once the transport stops reading, the terminal's buffer fills up. A blocking write would
    // then hold the device thread for good, and join would never return.
    fcntl(pty.Master(), F_SETFL, fcntl(pty.Master(), F_GETFL) | O_NONBLOCK);
    const Bytes frame = Frame({0x2D, 0x05, 0x4B, 0x4B, 0x01, 0x00, 0x07}, 5);
    for (int round = 0; round < kRounds; ++round) {
        FrameCollector received;
        auto transport = std::make_unique<Serial_UECP_IO_2>(&received);
        ASSERT_EQ(transport->Open(PtyParams(115200)), Result::kOk);
        std::atomic<bool> stop{false};
        std::thread device([&] {
            while (!stop.load()) {
                if (write(pty.Master(), frame.data(), frame.size()) < 0) {
                    pollfd room = {pty.Master(), POLLOUT, 0};
                    // The 10 ms limit brings the loop back to the stop flag even when no room
                    // appears.
                    poll(&room, 1, 10);
                }
            }
        });
        ASSERT_TRUE(received.WaitForFrames(50));
        // Even rounds close and then destroy, odd rounds leave the closing to the destructor: four
        // rounds of each.
        if (round % 2 == 0) {
            transport->Close(true);
        }
        transport.reset();
        // The device is stopped only after the transport is gone, so data keeps coming during the
        // whole shutdown.
        stop = true;
        device.join();
    }
}

}  // namespace
