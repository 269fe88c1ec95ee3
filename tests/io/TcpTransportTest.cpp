/*
 * Runs the TCP transport against loopback listeners, with the test acting as the peer on the
 * accepted descriptor. It covers direct and threaded opens, framing, name lookup, failure reasons,
 * aborts and closing under load. Received frames and disconnects come from the transport's own
 * thread, so the tests wait on a collector before they check. Collectors, reports and abort events
 * are declared before the transport that refers to them, so they are still alive while it shuts
 * down. Several tests prove that a wait ended early by pairing a very long time-out with a much
 * shorter limit on the elapsed time.
 */
#include "io/TCP_UECP_IO_2.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "io/IOHook.h"
#include "tests/io/FrameCollector.h"
#include "tests/io/HeldResolver.h"
#include "tests/io/LoopbackPeer.h"
#include "uecp/core/UecpFrame.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

constexpr auto kAtOnce = milliseconds(10000);  // far below the long time-outs these tests set

milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

Bytes Frame(std::initializer_list<uint8_t> message, uint8_t sequence) {
    UECPMessage request;
    std::copy(message.begin(), message.end(), request.data.begin());
    request.length = static_cast<int32_t>(message.size());
    request.address = 0x0102;
    Bytes raw(Uecp::kMaxStuffedFrame);
    raw.resize(static_cast<size_t>(BuildFrame(request, sequence, raw.data())));
    return raw;
}

TCP_ConnectionParams Loopback(uint16_t port) {
    TCP_ConnectionParams params("127.0.0.1", port);
    // 20 s is twice kAtOnce, so a call that passes an elapsed-time check cannot have run into this
    // time-out.
    params.connect_timeout = 20000;
    params.read_timeout = 20000;
    params.send_timeout = 5000;
    return params;
}

// Records the open-result callback.
struct OpenReports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<UECP_IO*, ResultCode>> calls;
    std::vector<int32_t> events;

    // Both lists grow under one lock, so calls[i] and events[i] describe the same report.
    static void Record(UECP_IO* transport, int32_t event, ResultCode result, void* user_data) {
        auto* self = static_cast<OpenReports*>(user_data);
        const std::lock_guard lock(self->mutex);
        self->calls.emplace_back(transport, result);
        self->events.push_back(event);
        self->changed.notify_all();
    }
    bool WaitForCall() {
        std::unique_lock lock(mutex);
        // The condition looks at the stored calls, so a report made before the wait began is not
        // missed. The result is false if none comes within 10 s.
        return changed.wait_for(lock, milliseconds(10000), [&] { return !calls.empty(); });
    }
    size_t Count() {
        const std::lock_guard lock(mutex);
        return calls.size();
    }
};

// Counts what the transports report to the traffic hooks.
class ChunkHook : public IOHook {
public:
    // The hook joins the global registry and not one transport, so it has to exist before the
    // first send to see all of a test's traffic.
    ChunkHook() { Attach(&IOHookRegistry::Global()); }
    // Detaching happens here because the mutex and the lists are destroyed right after this body;
    // a report arriving later would use dead members.
    ~ChunkHook() override { Detach(); }
    // Each report becomes one entry of its own, never joined to the one before, so the number of
    // entries tells how many writes were reported.
    void OnData(const uint8_t* bytes, int32_t count, int32_t direction) override {
        const std::lock_guard lock(mutex_);
        (direction == kDirectionSent ? sent_ : received_).emplace_back(bytes, bytes + count);
    }
    std::vector<Bytes> Sent() {
        const std::lock_guard lock(mutex_);
        return sent_;
    }
    size_t ReceivedBytes() {
        const std::lock_guard lock(mutex_);
        size_t total = 0;
        for (const Bytes& chunk : received_) {
            total += chunk.size();
        }
        return total;
    }

private:
    std::mutex mutex_;
    std::vector<Bytes> sent_;
    std::vector<Bytes> received_;
};

// Lets a test see that the receive thread's loop has ended.
class ObservedTcp : public TCP_UECP_IO_2 {
public:
    using TCP_UECP_IO_2::TCP_UECP_IO_2;
    // A Run signals this event when it ends, as ConnectRecorder does below, so the end of the loop
    // can be seen without closing the transport.
    bool WaitRunEnded(int32_t timeout_ms) const { return StopEvent().Wait(timeout_ms); }
};

TEST(TcpTransport, FramesTravelBothWaysEachSentFrameInOneWrite) {
    LoopbackListener listener;
    FrameCollector received;
    ChunkHook hook;
    TCP_UECP_IO_2 transport(&received);
    ASSERT_EQ(transport.Open(Loopback(listener.Port())), Result::kOk);
    EXPECT_TRUE(transport.IsOpen());
    EXPECT_FALSE(transport.IsConnecting());
    Descriptor peer = listener.Accept();
    ASSERT_GE(peer.Get(), 0);

    // 0xFE and 0xFF in the body make the frame stuffed.
    const Bytes request = Frame({0x2D, 0xFE, 0xFF, 0xFD, 0x01}, 0xFE);
    ASSERT_EQ(transport.Send(request.data(), static_cast<int32_t>(request.size())), Result::kOk);
    const Bytes ack = Frame({0x18, 0x00}, 7);
    ASSERT_EQ(transport.SendBuffer(ByteBuffer(static_cast<int32_t>(ack.size()), ack.data())), Result::kOk);
    FrameCollector at_peer;
    AutoFrameBuffer peer_assembler(&at_peer);
    ASSERT_TRUE(ReadFrames(peer.Get(), peer_assembler, at_peer, 2));
    EXPECT_EQ(at_peer.Frames(), std::vector<Bytes>({request, ack}));
    // Two entries, each a whole frame: a frame sent in two pieces would have left three.
    EXPECT_EQ(hook.Sent(), std::vector<Bytes>({request, ack}));

    // From the peer: a frame split across two writes, then one and a half frames at once.
    const Bytes answer = Frame({0x2D, 0x05, 0x4B, 0x4B, 0x00, 0x00, 0x01}, 1);
    const Bytes next = Frame({0x18, 0x03, 0x00}, 2);
    const size_t half = answer.size() / 2;
    // TCP does not keep the borders between writes, so these pieces may arrive joined or apart.
    // The checks below therefore look only at the frames that come out, not at how the bytes were
    // grouped.
    ASSERT_TRUE(WriteAll(peer.Get(), Bytes(answer.begin(), answer.begin() + static_cast<long>(half))));
    ASSERT_TRUE(WriteAll(peer.Get(), Bytes(answer.begin() + static_cast<long>(half), answer.end())));
    Bytes joined = answer;
    joined.insert(joined.end(), next.begin(), next.begin() + 4);
    ASSERT_TRUE(WriteAll(peer.Get(), joined));
    ASSERT_TRUE(WriteAll(peer.Get(), Bytes(next.begin() + 4, next.end())));

    ASSERT_TRUE(received.WaitForFrames(3));
    EXPECT_EQ(received.Frames(), std::vector<Bytes>({answer, answer, next}));
    // The third frame is the one cut after its fourth byte, so parsing it shows that the two parts
    // were put together correctly.
    const auto parsed = ParseFrame(received.Frames()[2].data(), static_cast<int32_t>(next.size()));
    ASSERT_NE(parsed, nullptr);
    EXPECT_TRUE(parsed->crc_ok);
    EXPECT_EQ(parsed->ToHexText(), "18,03,00");
    // The answer was written twice, once in halves and once in the joined block, and the second
    // frame once. The hook counts raw bytes, whichever way the reads divided them.
    EXPECT_EQ(hook.ReceivedBytes(), 2 * answer.size() + next.size());
    EXPECT_EQ(received.Broken(), 0);
}

struct AddressCase {
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    const char* host;
    uint32_t ip;  // network byte order
};

class TcpAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(TcpAddress, ReachesTheLocalListener) {
    LoopbackListener listener;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    TCP_ConnectionParams params = Loopback(listener.Port());
    params.SetHost(GetParam().host);
    // 0 and 0xFFFFFFFF both leave the choice to the host text; the loopback address in the last
    // row is used directly.
    params.ip = GetParam().ip;
    ASSERT_EQ(transport.Open(params), Result::kOk);
    EXPECT_GE(listener.Accept().Get(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TcpAddress,
    testing::Values(AddressCase{"DottedText", "127.0.0.1", 0}, AddressCase{"HostsFileName", "localhost", 0},
                    AddressCase{"AllOnesMeansResolve", "127.0.0.1", 0xFFFFFFFFu},
                    // A set address is used as it is; the host text is never looked up.
                    AddressCase{"FixedAddressIgnoresHost", "not looked up", htonl(INADDR_LOOPBACK)}),
    [](const testing::TestParamInfo<AddressCase>& case_info) { return case_info.param.name; });

// CountingResolver is a plain function without state of its own, so the count is global and the
// test sets it to 0 before use.
std::atomic<int> g_lookups{0};
int CountingResolver(const std::string& /*host*/, uint32_t& /*ip*/) {
    ++g_lookups;
    // The error makes an unwanted lookup fail the connection as well as raise the count.
    return EAI_NONAME;
}

TEST(TcpTransport, DottedAddressConnectsWithoutANameLookup) {
    g_lookups = 0;
    // The resolver is shared by the whole process and must be put back, or later tests would go
    // through this one. The checks in between are EXPECTs, which do not leave the test, so the
    // restore is still reached when one of them fails.
    const HostResolver previous = SetHostResolver(&CountingResolver);
    LoopbackListener listener;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    EXPECT_EQ(transport.Open(Loopback(listener.Port())), Result::kOk);
    EXPECT_GE(listener.Accept().Get(), 0);
    SetHostResolver(previous);
    EXPECT_EQ(g_lookups.load(), 0);
}

TEST(TcpTransport, RefusedConnectionFailsAtOnceAndTheTransportStaysUsable) {
    const UnlistenedPort closed;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    const auto start = Clock::now();
    EXPECT_EQ(transport.Open(Loopback(closed.Port())), Result::kConnect);
    // A refusal has to be reported when it arrives, not after the 20 s connect time-out.
    EXPECT_LT(Since(start), kAtOnce);
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_FALSE(transport.IsConnecting());

    LoopbackListener listener;
    // No Close comes between the two attempts: a failed Open must clean up after itself.
    EXPECT_EQ(transport.Open(Loopback(listener.Port())), Result::kOk);
}

TEST(TcpTransport, ConnectTimesOutAgainstAFullBacklog) {
    // With its queue full, the listener neither accepts nor refuses a new connection, so the
    // attempt stays pending until the time-out ends it.
    LoopbackListener listener(0);
    ASSERT_TRUE(listener.FillBacklog());
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    TCP_ConnectionParams params = Loopback(listener.Port());
    params.connect_timeout = 300;
    const auto start = Clock::now();
    EXPECT_EQ(transport.Open(params), Result::kConnect);
    const milliseconds took = Since(start);
    // Since cuts down to whole milliseconds, so the lower limit allows one less: 299 for a
    // time-out of 300.
    EXPECT_GE(took, milliseconds(params.connect_timeout - 1));
    EXPECT_LT(took, milliseconds(params.connect_timeout) + kAtOnce);
    EXPECT_FALSE(transport.IsOpen());
}

TEST(TcpTransport, PeerCloseEndsTheReceiveThreadWithOneDisconnect) {
    LoopbackListener listener;
    FrameCollector received;
    ObservedTcp transport(&received);
    TCP_ConnectionParams params = Loopback(listener.Port());
    // Keeps the sends into the dead connection at the end of the test short.
    params.send_timeout = 50;
    ASSERT_EQ(transport.Open(params), Result::kOk);
    Descriptor peer = listener.Accept();
    const Bytes last = Frame({0x18, 0x00}, 3);
    // The frame and the end of the stream may both be waiting when the receive thread reads, and
    // the frame has to be delivered first.
    ASSERT_TRUE(WriteAll(peer.Get(), last));
    peer.Reset();

    ASSERT_TRUE(received.WaitForDisconnect());
    // Once the loop has ended it can make no further report, so the count of one below is final
    // for this thread.
    EXPECT_TRUE(transport.WaitRunEnded(10000));
    EXPECT_EQ(received.Frames(), std::vector<Bytes>({last}));  // data before the close still arrives
    EXPECT_EQ(received.Disconnected(), 1);
    EXPECT_TRUE(transport.IsOpen());  // until Close

    // Writing into the dead connection fails with a result, never with SIGPIPE.
    const Bytes frame = Frame({0x2D}, 4);
    // The first write after the peer has closed can still succeed, because the system accepts the
    // bytes before the peer's reset comes back. That is why there are several sends and both
    // results are allowed.
    for (int i = 0; i < 5; ++i) {
        const ResultCode sent = transport.Send(frame.data(), static_cast<int32_t>(frame.size()));
        EXPECT_TRUE(sent == Result::kOk || sent == Result::kSendTimeout) << sent;
    }
    transport.Close(false);
    EXPECT_FALSE(transport.IsOpen());
    // Close must not report the same disconnect again.
    EXPECT_EQ(received.Disconnected(), 1);
}

TEST(TcpTransport, GracefulCloseAgainstAChattyPeerEndsAfterReadTimeout) {
    LoopbackListener listener;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    TCP_ConnectionParams params = Loopback(listener.Port());
    // This time-out also limits how long a graceful Close waits for the peer to finish.
    params.read_timeout = 300;
    ASSERT_EQ(transport.Open(params), Result::kOk);
    Descriptor peer = listener.Accept();
    // The peer never ends its side by itself. The loop stops when a write fails, which happens
    // after the transport has let go of the connection, so the thread is joined only after Close.
    std::thread chatter([fd = peer.Get()] {
        const Bytes noise(1024, 0x55);
        while (WriteAll(fd, noise)) {
        }
    });
    const auto start = Clock::now();
    transport.Close(false);
    const milliseconds took = Since(start);
    chatter.join();
    // The lower limit shows that Close really waited for the peer; the upper one shows that steady
    // incoming data does not extend the wait.
    EXPECT_GE(took, milliseconds(params.read_timeout - 1));
    EXPECT_LT(took, milliseconds(params.read_timeout) + kAtOnce);
}

TEST(TcpTransport, GracefulCloseEndsWhenThePeerCloses) {
    LoopbackListener listener;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    ASSERT_EQ(transport.Open(Loopback(listener.Port())), Result::kOk);  // read_timeout 20 s
    Descriptor peer = listener.Accept();
    std::thread polite([fd = peer.Get()] {
        uint8_t sink[256];
        // This loop ends when the transport ends its sending side. Close must therefore do that
        // before it waits, or both sides would wait for each other until the 20 s read time-out.
        while (recv(fd, sink, sizeof(sink), 0) > 0) {
        }
        shutdown(fd, SHUT_RDWR);
    });
    const auto start = Clock::now();
    transport.Close(false);
    EXPECT_LT(Since(start), kAtOnce);
    polite.join();
}

TEST(TcpTransport, OpenTwiceGives4AndReopensAfterClose) {
    LoopbackListener listener;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    const TCP_ConnectionParams params = Loopback(listener.Port());
    ASSERT_EQ(transport.Open(params), Result::kOk);
    EXPECT_EQ(transport.Open(params), Result::kDeviceAlreadyOpen);
    TCP_ConnectionParams other = Loopback(1);
    // Port 1 is only a value that differs from the listener's. The refused change must leave the
    // stored parameters alone, which the port check below confirms.
    EXPECT_EQ(transport.SetParams(other), Result::kDeviceAlreadyOpen);
    EXPECT_EQ(transport.GetParams()->kind, UECP_IO_ConnectionParams::kKindTcp);
    EXPECT_EQ(dynamic_cast<const TCP_ConnectionParams&>(*transport.GetParams()).port, listener.Port());

    transport.Close(true);
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_EQ(transport.Open(params), Result::kOk);
    EXPECT_GE(listener.Accept().Get(), 0);
    // The first connection was never accepted and still waits in the listener's queue, so only a
    // second Accept proves that the transport connected again.
    EXPECT_GE(listener.Accept().Get(), 0);
}

struct ThreadedOpenCase {
    friend void PrintTo(const ThreadedOpenCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    bool listening;
    ResultCode expected;
};

class TcpOpenInThread : public testing::TestWithParam<ThreadedOpenCase> {};

TEST_P(TcpOpenInThread, ReportsTheResultThroughTheCallback) {
    LoopbackListener listener;
    const UnlistenedPort closed;
    FrameCollector received;
    OpenReports reports;
    TCP_UECP_IO_2 transport(&received);
    TCP_ConnectionParams params = Loopback(GetParam().listening ? listener.Port() : closed.Port());
    params.open_in_thread = 1;
    params.callback = &OpenReports::Record;
    params.user_data = &reports;
    // Open gives kOk in the Refused row too: here it only means that the attempt has started, and
    // the callback brings the outcome.
    ASSERT_EQ(transport.Open(params), Result::kOk);
    ASSERT_TRUE(reports.WaitForCall());
    EXPECT_EQ(reports.calls[0].first, &transport);
    EXPECT_EQ(reports.calls[0].second, GetParam().expected);
    EXPECT_EQ(reports.events[0], UECP_IO_ConnectionParams::kEventOpenResult);
    // The state is read as soon as the callback has been seen, so the transport has to settle both
    // flags before it calls back.
    EXPECT_EQ(transport.IsOpen(), GetParam().expected == Result::kOk);
    EXPECT_FALSE(transport.IsConnecting());
    transport.Close(true);
    // Neither a successful nor a failed open may be reported a second time by Close.
    EXPECT_EQ(reports.Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TcpOpenInThread,
                         testing::Values(ThreadedOpenCase{"Connected", true, Result::kOk},
                                         ThreadedOpenCase{"Refused", false, Result::kConnect}),
                         [](const testing::TestParamInfo<ThreadedOpenCase>& case_info) {
                             return case_info.param.name;
                         });

// Runs only the threaded connect, to see the result a stop gives it.
class ConnectRecorder : public TCP_UECP_IO_2 {
public:
    using TCP_UECP_IO_2::TCP_UECP_IO_2;
    // The thread runs this class's Run and writes its result member, so it must have ended before
    // that member is destroyed. Closing in the base destructor would come too late.
    ~ConnectRecorder() override { Close(true); }
    void Run() override {
        // The result is stored before the stop event is signalled, so whoever waits for the event
        // can read it.
        result = Connect();
        SignalStopEvent();
    }
    // Starts at -1, so a Run that never stored a result fails the comparison with
    // kCancelledByUser.
    std::atomic<ResultCode> result{-1};
};

TEST(TcpTransport, StopDuringAThreadedConnectGives1AndNoCallback) {
    LoopbackListener listener(0);
    ASSERT_TRUE(listener.FillBacklog());
    TCP_ConnectionParams params = Loopback(listener.Port());
    params.open_in_thread = 1;
    params.callback = &OpenReports::Record;
    OpenReports reports;
    params.user_data = &reports;

    FrameCollector received;
    ConnectRecorder recorder(&received);
    ASSERT_EQ(recorder.Open(params), Result::kOk);
    EXPECT_TRUE(recorder.IsConnecting());
    const auto start = Clock::now();
    // The connect time-out is still 20 s, so finishing within kAtOnce means that Close interrupted
    // the connect and did not wait it out.
    recorder.Close(true);
    EXPECT_LT(Since(start), kAtOnce);
    EXPECT_EQ(recorder.result.load(), Result::kCancelledByUser);

    // ConnectRecorder puts its own Run in place of the normal one, so whether a stopped open stays
    // silent has to be checked on the plain transport.
    TCP_UECP_IO_2 transport(&received);
    ASSERT_EQ(transport.Open(params), Result::kOk);
    transport.Close(true);
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_FALSE(transport.IsConnecting());
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(TcpTransport, SendWithoutConnectionEndsWithSendTimeout) {
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    const Bytes frame = Frame({0x2D}, 0);
    // Before any Open the send is refused as not open. After a failed Open, as below, it gives up
    // with kSendTimeout instead.
    EXPECT_EQ(transport.Send(frame.data(), static_cast<int32_t>(frame.size())), Result::kDeviceNotOpen);

    const UnlistenedPort closed;
    TCP_ConnectionParams params = Loopback(closed.Port());
    params.send_timeout = 30;
    ASSERT_EQ(transport.Open(params), Result::kConnect);
    EXPECT_EQ(transport.Send(frame.data(), static_cast<int32_t>(frame.size())), Result::kSendTimeout);
}

// 2^30 ms is about 12.4 days, and still fits an int32_t.
constexpr int32_t kNeverMs = 1 << 30;  // only an event can end such a wait

// Opens in a thread of its own, so the test can abort the attempt while it runs.
std::future<ResultCode> OpenAsync(TCP_UECP_IO_2& transport, const TCP_ConnectionParams& params) {
    // The parameters are copied into the lambda but the transport is held by reference, so it must
    // outlive the task. A future from std::async waits for its task when destroyed, so declaring
    // it after the transport is enough.
    return std::async(std::launch::async, [&transport, params] { return transport.Open(params); });
}

TEST(TcpTransport, AbortEndsANameLookupTheResolverNeverAnswers) {
    HeldResolver resolver;
    PollEvent abort;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    transport.SetAbortEvent(&abort);
    // It has to be a name: dotted text connects without a lookup and would never reach the
    // resolver.
    TCP_ConnectionParams params("held.invalid", 6666);
    params.connect_timeout = kNeverMs;
    std::future<ResultCode> opened = OpenAsync(transport, params);
    // Waits until the lookup is under way, so the abort meets this stage and not an earlier one.
    ASSERT_TRUE(resolver.WaitForLookup());
    abort.Set();
    // The lookup is still held: only the abort can have ended the open.
    EXPECT_EQ(opened.get(), Result::kCancelledByUser);
    EXPECT_FALSE(transport.IsConnecting());
    EXPECT_FALSE(transport.IsOpen());
}

TEST(TcpTransport, AbortEndsAConnectThePeerNeverAnswers) {
    LoopbackListener listener(0);
    // The full queue keeps the connect from finishing and kNeverMs keeps it from timing out, which
    // leaves the abort as the way out.
    ASSERT_TRUE(listener.FillBacklog());
    PollEvent abort;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    transport.SetAbortEvent(&abort);
    TCP_ConnectionParams params = Loopback(listener.Port());
    params.connect_timeout = kNeverMs;
    std::future<ResultCode> opened = OpenAsync(transport, params);
    abort.Set();  // before, during or after the connect began: the open ends with 1 either way
    EXPECT_EQ(opened.get(), Result::kCancelledByUser);
    EXPECT_FALSE(transport.IsOpen());
}

TEST(TcpTransport, AbortSetBeforeOpenIsNotLostOnAConnectThatSucceedsAtOnce) {
    LoopbackListener listener;
    PollEvent abort;
    // The event stays set until Reset, so Open must look at it even if the connect completes
    // without waiting. The same flag would also cancel the second Open, hence the Reset before it.
    abort.Set();
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    transport.SetAbortEvent(&abort);
    EXPECT_EQ(transport.Open(Loopback(listener.Port())), Result::kCancelledByUser);
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_FALSE(transport.IsConnecting());
    // Without the abort the same transport connects.
    abort.Reset();
    EXPECT_EQ(transport.Open(Loopback(listener.Port())), Result::kOk);
}

// How a peer on 127.0.0.1 ends a connection the transport made.
enum class PeerEnd { kNone, kClose, kReset };

struct ReasonCase {
    friend void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    const char* host;  // "" for 127.0.0.1 and the listener's port
    bool listening;
    PeerEnd end;
    ResultCode opened;
    std::string reason;  // "PORT" stands for the port
};

class TcpFailureReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(TcpFailureReason, NamesWhatTheSystemSaid) {
    const ReasonCase& c = GetParam();
    // Installed for every row, so the name-not-found case does not depend on the network or on the
    // machine's name service.
    const HostResolver previous = SetHostResolver(&NoNameResolver);
    LoopbackListener listener;
    const UnlistenedPort closed;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    const uint16_t port = c.listening ? listener.Port() : closed.Port();
    TCP_ConnectionParams params = Loopback(port);
    if (*c.host != '\0') {
        params.SetHost(c.host);
    }
    EXPECT_EQ(transport.Open(params), c.opened);
    if (c.end != PeerEnd::kNone) {
        Descriptor peer = listener.Accept();
        ASSERT_GE(peer.Get(), 0);
        if (c.end == PeerEnd::kReset) {
            const linger abortive{1, 0};  // closing sends a reset instead of the end of stream
            setsockopt(peer.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
        }
        peer.Reset();
        // The reason for a close or a reset is known only once the receive thread has met it, so
        // the description must not be read earlier.
        ASSERT_TRUE(received.WaitForDisconnect());
    }
    std::string expected = c.reason;
    const size_t at = expected.find("PORT");
    if (at != std::string::npos) {
        expected.replace(at, 4, std::to_string(port));
    }
    EXPECT_EQ(transport.GetLinkFailure().Describe(), expected);
    SetHostResolver(previous);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TcpFailureReason,
    testing::Values(ReasonCase{"Refused", "", false, PeerEnd::kNone, Result::kConnect,
                               "connection refused by 127.0.0.1:PORT"},
                    ReasonCase{"NameNotFound", "foo.invalid", false, PeerEnd::kNone, Result::kConnect,
                               "name not found: foo.invalid"},
                    ReasonCase{"ClosedByTheDevice", "", true, PeerEnd::kClose, Result::kOk,
                               "connection closed by the device"},
                    ReasonCase{"ResetByTheDevice", "", true, PeerEnd::kReset, Result::kOk,
                               "connection reset by the device"},
                    ReasonCase{"NoneWhileConnected", "", true, PeerEnd::kNone, Result::kOk, ""}),
    [](const testing::TestParamInfo<ReasonCase>& case_info) { return case_info.param.name; });

TEST(TcpTransport, ANewAttemptForgetsTheLastReason) {
    const UnlistenedPort closed;
    LoopbackListener listener;
    FrameCollector received;
    TCP_UECP_IO_2 transport(&received);
    ASSERT_EQ(transport.Open(Loopback(closed.Port())), Result::kConnect);
    // Makes sure there is a reason to forget; without it the last check would pass on a transport
    // that never records one.
    ASSERT_TRUE(transport.GetLinkFailure().Known());
    ASSERT_EQ(transport.Open(Loopback(listener.Port())), Result::kOk);
    EXPECT_FALSE(transport.GetLinkFailure().Known());
}

// Decodes what it receives, like the message handler, so a close lands mid-delivery.
class ParsingSink : public FrameCollector {
public:
    // Only frames with a good checksum are passed on, so WaitForFrames counts intact frames and
    // damaged data cannot end the wait early.
    void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* from) override {
        const auto frame = ParseFrame(raw, count);
        if (frame->crc_ok) {
            FrameCollector::OnFrame(raw, count, from);
        }
    }
};

TEST(TcpTransport, ClosingWhileTheReceiveThreadIsBusyIsSafe) {
    constexpr int kRounds = 12;
    LoopbackListener listener;
    const Bytes frame = Frame({0x2D, 0x05, 0x4B, 0x4B, 0x01, 0x00, 0x07, 0xFE, 0xFF}, 9);
    Bytes burst;
    // 64 frames in one block give the receive thread a backlog, so a close is likely to come while
    // frames are still being delivered.
    for (int i = 0; i < 64; ++i) {
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    for (int round = 0; round < kRounds; ++round) {
        ParsingSink received;
        auto transport = std::make_unique<TCP_UECP_IO_2>(&received);
        TCP_ConnectionParams params = Loopback(listener.Port());
        // The flooding peer does not end its side, so each graceful close lasts until this
        // time-out; 50 ms keeps the rounds short.
        params.read_timeout = 50;
        ASSERT_EQ(transport->Open(params), Result::kOk);
        Descriptor peer = listener.Accept();
        std::thread flood([fd = peer.Get(), &burst] {
            while (WriteAll(fd, burst)) {
            }
        });
        ASSERT_TRUE(received.WaitForFrames(100));
        // Twelve rounds over three ways of closing give four rounds each: at once, gracefully, and
        // by the destructor alone.
        switch (round % 3) {
            case 0:
                transport->Close(true);
                break;
            case 1:
                transport->Close(false);
                break;
            default:
                break;  // the destructor closes
        }
        transport.reset();
        // Makes a write that is still blocked in the flood thread fail, so that join returns. The
        // descriptor must stay open until then, as the thread uses its number.
        shutdown(peer.Get(), SHUT_RDWR);
        flood.join();
        EXPECT_EQ(received.Broken(), 0);
    }
}

}  // namespace
