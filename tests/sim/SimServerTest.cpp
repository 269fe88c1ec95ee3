/*
 * Runs a SimServer inside the test process and talks to it as a real peer would, over loopback TCP
 * or a pseudo-terminal. A test fills ServerOptions, starts the server, asks it for its port,
 * connects a StreamClient and then compares two views of the same event: what the client received
 * and what the server wrote to the Journal. Start must succeed before ports, devices or the serial
 * path are used. The last tests also replace the server's accept call, so that running out of
 * descriptors can be provoked without using them up.
 */
#include "sim/SimServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tests/sim/SimTestPeer.h"

namespace sim {
namespace {

using std::chrono::milliseconds;

// Upper bounds rather than pauses: a wait ends as soon as its condition holds, so a passing run
// rarely comes near five seconds. The first serves the journal and condition variable waits, the
// second the client's poll timeouts in plain milliseconds.
constexpr milliseconds kWait{5000};
constexpr int kFrameWaitMs = 5000;

// Port 0 assumes no fixed port, so the tests read the real one back through Port(i). The 100 ms
// reboot and 5 ms tick are tiny beside the 5000 ms waits, which leaves a slow machine ample room.
ServerOptions FleetOptions(int32_t devices) {
    ServerOptions options;
    options.port = 0;
    options.devices = devices;
    options.device.reboot_ms = 100;
    options.tick_ms = 5;
    return options;
}

// Call decodes the answer into the return parameters of read, so data points into that object. The
// string copies the bytes by their decoded size before read is destroyed on return.
std::string SerialOf(simtest::StreamClient& client) {
    auto read = simtest::DataRead(simtest::kItemSerialNo, 31);
    EXPECT_EQ(client.Call(*read, kFrameWaitMs), 0);
    const CUECP::CuecpParam* data = CUECP::CuecpFunction::FindParam("data", read->GetRetParams());
    return std::string(reinterpret_cast<const char*>(data->GetData()), static_cast<size_t>(data->GetSize()));
}

// With three devices and a first port p, the fleet must listen on p, p+1 and p+2. The serial
// number read through a port shows that it leads to the device of that index and not just to some
// device.
TEST(SimServerTest, FleetListensOnConsecutivePortsOfLoopbackOnly) {
    Journal journal;
    SimServer server(FleetOptions(3), journal);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_EQ(server.DeviceCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(server.Port(i), server.Port(0) + i);
        EXPECT_EQ(server.ListenAddress(i), "127.0.0.1:" + std::to_string(server.Port(i)));
        auto client = simtest::StreamClient::ConnectTcp(server.Port(i));
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(SerialOf(*client), FleetSerialNo("005.000001", i));
    }
    // Read without waiting: all three clients have had an answer by now, so their connections were
    // accepted earlier. Clients that have since gone away still count, because the journal keeps
    // events and not open links.
    EXPECT_EQ(journal.Events("connect").size(), 3U);
}

TEST(SimServerTest, RebootDropsTheConnectionAndAcceptsAgainAfterItsTime) {
    Journal journal;
    SimServer server(FleetOptions(1), journal);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto client = simtest::StreamClient::ConnectTcp(server.Port(0));
    ASSERT_NE(client, nullptr);
    // Code 0 means the reboot request is acknowledged before the connection drops; a device that
    // closed first would make Call return -1.
    EXPECT_EQ(client->Call(*simtest::PostMessage(simtest::kMessageReboot), kFrameWaitMs), 0);
    EXPECT_TRUE(client->WaitClosed(kFrameWaitMs));
    // Listening again is journaled after the device came back.
    ASSERT_TRUE(journal.WaitFor(
        [](const JournalEntry& entry) { return entry.event == "listen" && !entry.Text("serial_no"); },
        kWait));
    EXPECT_EQ(journal.Events("online").size(), 1U);
    // The old client is finished for good, so a new connection is needed. It uses the same port,
    // which must not change over a reboot.
    auto again = simtest::StreamClient::ConnectTcp(server.Port(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SerialOf(*again), "005.000001");
    EXPECT_EQ(server.Device(0).RebootCount(), 1);
}

// The delay is not measured. What counts is the order: the acknowledgement held back for 30 ms
// must still reach the client before the connection is closed, or the second Call would return -1.
TEST(SimServerTest, AckDelayAndDisconnectFaultsActOnTheWire) {
    ServerOptions options = FleetOptions(1);
    options.device.faults.ack_delay_ms = 30;
    options.device.faults.disconnect_after_chunks = 1;
    Journal journal;
    SimServer server(options, journal);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto client = simtest::StreamClient::ConnectTcp(server.Port(0));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Call(*simtest::DataWrite(simtest::kItemFwStart, {}), kFrameWaitMs), 0);
    const std::vector<uint8_t> image(300, 0x42);
    // Offset 0 of a 300 byte image gives a 16 byte header and 204 image bytes, so 96 bytes are
    // still to come. The disconnect after one chunk therefore falls in the middle of a transfer.
    EXPECT_EQ(client->Call(*simtest::DataWrite(simtest::kItemFwImage,
                                               simtest::ChunkItem(2, 300, 0, 0x00100000, image)),
                           kFrameWaitMs),
              0);
    EXPECT_TRUE(client->WaitClosed(kFrameWaitMs));
    // The client can notice the close before the server has written its entry, hence the wait
    // before the journal is read.
    ASSERT_TRUE(
        journal.WaitFor([](const JournalEntry& entry) { return entry.event == "disconnect"; }, kWait));
    EXPECT_EQ(journal.Events("disconnect").front().Text("reason"), "fault");
}

// A stream cut into pieces, whole frames or single bytes, with or without pauses between them,
// still carries every frame whole; each device of a random fleet is served the same way.
TEST(SimServerTest, AStreamCutIntoPiecesStillCarriesEveryFrame) {
    for (const StreamPieces pieces : {StreamPieces{1, 0}, StreamPieces{3, 2}, StreamPieces{600, 1}}) {
        ServerOptions options = FleetOptions(2);
        options.device.freedoms.stream_pieces = pieces;
        Journal journal;
        SimServer server(options, journal);
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        for (int32_t i = 0; i < 2; ++i) {
            auto client = simtest::StreamClient::ConnectTcp(server.Port(i));
            ASSERT_NE(client, nullptr);
            EXPECT_EQ(SerialOf(*client), FleetSerialNo("005.000001", i)) << pieces.max_bytes;
            // A second read on the same connection shows that the first one left no stray or
            // missing bytes behind in the stream.
            EXPECT_EQ(SerialOf(*client), FleetSerialNo("005.000001", i)) << pieces.max_bytes;
        }
    }
    ServerOptions options = FleetOptions(3);
    options.random_seed = 5;
    Journal journal;
    SimServer server(options, journal);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    for (int32_t i = 0; i < 3; ++i) {
        DeviceOptions drawn;
        // Draws again with the server's seed and the device's index, which must give the same
        // choices the server made at start. The expected serial number is therefore the drawn one
        // and not the one from FleetSerialNo.
        PickFreedoms(5, i, FreedomBounds{}, drawn);
        auto client = simtest::StreamClient::ConnectTcp(server.Port(i));
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(SerialOf(*client), drawn.serial_no) << FreedomsText(drawn);
    }
}

TEST(SimServerTest, ADeviceChosenToRefuseResetsItsFirstConnectionsAndThenServes) {
    ServerOptions options = FleetOptions(2);
    std::string error;
    options.mix.failures.push_back(*ParseFailureSetting("1:refuse=2", error));
    Journal journal;
    SimServer server(options, journal);
    ASSERT_TRUE(server.Start(error)) << error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto refused = simtest::StreamClient::ConnectTcp(server.Port(1));
        // Both outcomes are a refusal. The kernel can complete the handshake before the server
        // resets the connection, so connect may succeed and the failure then shows in the first
        // Call.
        if (refused != nullptr) {
            EXPECT_NE(refused->Call(*simtest::DataRead(simtest::kItemSerialNo, 31), kFrameWaitMs), 0)
                << attempt;
        }
    }
    auto served = simtest::StreamClient::ConnectTcp(server.Port(1));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(SerialOf(*served), FleetSerialNo("005.000001", 1));
    // The setting must leave device 0 alone: its very first connection is served.
    auto other = simtest::StreamClient::ConnectTcp(server.Port(0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(SerialOf(*other), "005.000001");
    const std::vector<JournalEntry> refusals = journal.Events("refused");
    // Two refused attempts, two entries: the connections that were served afterwards add none.
    ASSERT_EQ(refusals.size(), 2U);
    EXPECT_EQ(refusals.front().Text("reason"), "fault");
}

TEST(SimServerTest, SerialLineServesDeviceZero) {
    ServerOptions options = FleetOptions(1);
    options.serial_pty = true;
    Journal journal;
    SimServer server(options, journal);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_FALSE(server.SerialPath().empty());
    auto line = simtest::StreamClient::OpenLine(server.SerialPath());
    // OpenLine switches the line to raw mode, after which the same framing and calls work as over
    // TCP.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(SerialOf(*line), "005.000001");
}

TEST(SimServerTest, PortInUseIsReported) {
    Journal journal;
    // first has to stay alive until second has tried to start, as it is what keeps the port
    // occupied.
    SimServer first(FleetOptions(1), journal);
    std::string error;
    ASSERT_TRUE(first.Start(error)) << error;
    ServerOptions options = FleetOptions(1);
    options.port = first.Port(0);
    SimServer second(options, journal);
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find(std::to_string(first.Port(0))), std::string::npos) << error;
}

// Stands in for accept4 while it lives: counts every call and fails the chosen ones with
// EMFILE, as a process at its descriptor limit sees it.
class LimitedAccept {
public:
    // The hook is a plain function pointer without an object behind it, so the counters are static
    // and outlive an instance. FailNext(0) clears what an earlier test may have left, while calls_
    // runs on; tests must compare differences.
    LimitedAccept() : previous_(SetAcceptCall(&Accept)) { FailNext(0); }
    ~LimitedAccept() { SetAcceptCall(previous_); }
    LimitedAccept(const LimitedAccept&) = delete;
    LimitedAccept& operator=(const LimitedAccept&) = delete;

    // The next count calls fail; -1 fails every call until the next FailNext.
    void FailNext(int count) {
        const std::lock_guard<std::mutex> lock(mutex_);
        failures_ = count;
    }
    int Calls() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // count is a total since the process began, so callers add their own starting value. False
    // means kWait ran out.
    bool WaitForCalls(int count) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [count] { return calls_ >= count; });
    }

private:
    static int Accept(int fd, sockaddr* address, socklen_t* length, int flags) {
        {
            // Held just for the bookkeeping. The real accept4 runs after the block, so a slow call
            // cannot hold up a test that reads the counter.
            const std::lock_guard<std::mutex> lock(mutex_);
            ++calls_;
            if (failures_ != 0) {
                // A positive count runs down, 1 to 0, after which calls succeed again; -1 stays -1
                // and keeps failing.
                failures_ -= failures_ > 0 ? 1 : 0;
                changed_.notify_all();
                // Set after the notification, so that nothing done there can change the value the
                // caller reads.
                errno = EMFILE;
                return -1;
            }
        }
        changed_.notify_all();
        return accept4(fd, address, length, flags);
    }

    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline int calls_ = 0;
    static inline int failures_ = 0;
    const AcceptCall previous_;
};

// A device that serves one client while accept4 is in the test's hands. Ticks would also let
// a resting listener try again; these tests leave that to freed links.
class DescriptorLimitTest : public testing::Test {
protected:
    void SetUp() override {
        ServerOptions options = FleetOptions(1);
        // One hour, so no tick falls within a test.
        options.tick_ms = 3600000;
        server_ = std::make_unique<SimServer>(options, journal_);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        served_ = simtest::StreamClient::ConnectTcp(server_->Port(0));
        ASSERT_NE(served_, nullptr);
        ASSERT_EQ(SerialOf(*served_), "005.000001");
        before_ = accept_.Calls();
    }

    // Member order matters. accept_ comes first, so the hook is in place before the server starts
    // and, as members are destroyed in reverse, is removed after the server is gone. journal_
    // outlives the server that writes to it in the same way.
    LimitedAccept accept_;
    Journal journal_;
    std::unique_ptr<SimServer> server_;
    std::unique_ptr<simtest::StreamClient> served_;
    int before_ = 0;  // accept calls once the first client was served
};

TEST_F(DescriptorLimitTest, ANewConnectionIsClosedAndTheOthersAreServed) {
    accept_.FailNext(1);  // the held-back descriptor then takes the newcomer
    auto newcomer = simtest::StreamClient::ConnectTcp(server_->Port(0));
    ASSERT_NE(newcomer, nullptr);
    EXPECT_TRUE(newcomer->WaitClosed(kFrameWaitMs));
    EXPECT_EQ(SerialOf(*served_), "005.000001");
    // The failed accept, the one on the reserve, and the one that finds nobody waiting.
    EXPECT_EQ(accept_.Calls() - before_, 3);
    EXPECT_EQ(journal_.Events("refused").size(), 1U);
}

TEST_F(DescriptorLimitTest, TheListenerRestsUntilALinkIsClosed) {
    accept_.FailNext(-1);  // not even the reserve helps
    auto waiting = simtest::StreamClient::ConnectTcp(server_->Port(0));
    ASSERT_NE(waiting, nullptr);
    // One call for the plain attempt and one on the reserve; both fail, and the newcomer stays in
    // the kernel's queue.
    ASSERT_TRUE(accept_.WaitForCalls(before_ + 2));
    // The pending connection keeps the listener readable: the server must not keep trying.
    for (int i = 0; i < 20; ++i) {
        // Each exchange makes the server wake and work again, giving it 20 chances to retry the
        // listener. A busy retry would show as extra calls in the count below.
        ASSERT_EQ(SerialOf(*served_), "005.000001");
    }
    EXPECT_EQ(accept_.Calls() - before_, 2);

    // Must come before the link is closed, or the retry that the closing sets off would fail as
    // well.
    accept_.FailNext(0);
    served_.reset();  // frees a descriptor on the server's side
    // Answered on the connection made at the start: it waited in the queue and was neither dropped
    // nor refused.
    EXPECT_EQ(SerialOf(*waiting), "005.000001");
    EXPECT_EQ(journal_.Events("refused").size(), 0U);
}

}  // namespace
}  // namespace sim
