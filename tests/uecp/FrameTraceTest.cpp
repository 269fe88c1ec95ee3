// The message handler's trace: every frame both ways, the connect, the disconnect, each
// time-out and the cancel, in the order they happened, on the device's connection.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/ScriptedPeer.h"
#include "tests/uecp/TestHandler.h"
#include "uecp/FrameTrace.h"
#include "uecp/core/UecpFrame.h"

namespace {

using uecp_test::kLongMs;
using uecp_test::kShortMs;
using uecp_test::TestHandler;
using Kind = FrameTraceEvent::Kind;
using Direction = FrameTraceEvent::Direction;

// What a sink was told, copied out of the call.
struct Recorded {
    Kind kind;
    uint64_t connection;
    int64_t time_us;
    std::string device;
    Direction direction;
    std::vector<uint8_t> raw;
    ResultCode result;
    std::string cause;
};

// Every event is kept as an owned copy behind one lock, so a test can read the list while another
// thread may still be reporting.
class RecordingSink : public FrameTraceSink {
public:
    void Write(const FrameTraceEvent& event) override {
        const std::lock_guard guard(lock_);
        // The event holds the device as a pointer and the frame as a pointer with a count. Both
        // are copied out here, so a record stays usable after Write returns.
        events_.push_back({event.kind, event.connection, event.time_us, *event.device, event.direction,
                           std::vector<uint8_t>(event.raw, event.raw + event.count), event.result,
                           event.cause});
    }
    // Returns a copy taken under the lock; a reference would let the caller read the vector while
    // Write grows it.
    std::vector<Recorded> Events() const {
        const std::lock_guard guard(lock_);
        return events_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Recorded> events_;
};

// One byte is enough, since the tests look at the trace around the message; 0x40 is the byte they
// look for again in the sent frame.
std::unique_ptr<UECPMessage> Request() {
    auto message = std::make_unique<UECPMessage>();
    message->data[0] = 0x40;
    message->length = 1;
    return message;
}

// "sent", "received", "connect", ... in order, to compare whole conversations at a glance.
std::vector<std::string> Names(const std::vector<Recorded>& events) {
    // Connects and time-outs carry their result in the name and a disconnect its cause, so a wrong
    // result shows up in the same comparison as a wrong order.
    std::vector<std::string> names;
    for (const Recorded& event : events) {
        switch (event.kind) {
            case Kind::kConnect:
                names.push_back(std::string("connect ") + ResultCodeName(event.result));
                break;
            case Kind::kFrame:
                names.emplace_back(event.direction == Direction::kSent ? "sent" : "received");
                break;
            case Kind::kDisconnect:
                names.push_back("disconnect " + event.cause);
                break;
            case Kind::kTimeout:
                names.push_back(std::string("timeout ") + ResultCodeName(event.result));
                break;
            case Kind::kCancel:
                names.emplace_back("cancel");
                break;
        }
    }
    return names;
}

class FrameTraceTest : public ::testing::Test {
protected:
    void Open(int32_t read_timeout_ms) {
        // The sink goes in before Open, because the connect is itself an event and would otherwise
        // be missing from the front of the list.
        handler_.Trace().SetSink(sink_);
        handler_.SetTcpParams(peer_.Params(read_timeout_ms));
        ASSERT_EQ(handler_.Open(), Result::kOk);
        ASSERT_TRUE(peer_.WaitForConnections(1));
    }

    // Members are destroyed in reverse order, so the handler goes first, while the peer it is
    // connected to still exists.
    ScriptedPeer peer_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    TestHandler handler_;
};

TEST_F(FrameTraceTest, RecordsTheWholeConversationInOrder) {
    Open(kShortMs);
    ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk);
    peer_.SetScript(ScriptedPeer::Silent());
    // One retry makes two attempts against the silent peer, hence two pairs of "sent" and
    // time-out. The short read time-out keeps both waits brief.
    handler_.SetRetries(1);
    ASSERT_EQ(handler_.SendMessage(*Request()), Result::kNoAck);
    handler_.Close(false);

    const std::vector<Recorded> events = sink_->Events();
    EXPECT_EQ(Names(events), (std::vector<std::string>{"connect IDS_ERR_OK", "sent", "received", "sent",
                                                       "timeout IDS_ERR_NO_ACK", "sent",
                                                       "timeout IDS_ERR_NO_ACK", "disconnect closed"}));
    const std::string device = "127.0.0.1:" + std::to_string(peer_.Port());
    int64_t last_us = 0;
    for (const Recorded& event : events) {
        EXPECT_EQ(event.device, device);
        EXPECT_EQ(event.connection, events.front().connection);
        // Equal stamps are accepted, as two events can fall within the same microsecond.
        EXPECT_GE(event.time_us, last_us);
        last_us = event.time_us;
    }
    // The frames as they went over the wire: the request with SQC 0, the peer's acknowledgement.
    const std::unique_ptr<FrameData> sent =
        ParseFrame(events[1].raw.data(), static_cast<int32_t>(events[1].raw.size()));
    EXPECT_EQ(sent->sequence, 0);
    EXPECT_EQ(sent->Data()[0], 0x40);
    const std::unique_ptr<FrameData> ack =
        ParseFrame(events[2].raw.data(), static_cast<int32_t>(events[2].raw.size()));
    EXPECT_EQ(ack->Data()[0], Uecp::kMecAck);
}

TEST_F(FrameTraceTest, CancelIsRecordedWhenItComes) {
    Open(kLongMs);
    peer_.SetScript([](const PeerFrame&) { return std::vector<PeerReply>{}; });
    handler_.Cancel(true);
    // Clearing the flag leaves no event: the two calls give a single "cancel" in the expected
    // list.
    handler_.Cancel(false);
    handler_.Close(true);

    EXPECT_EQ(Names(sink_->Events()),
              (std::vector<std::string>{"connect IDS_ERR_OK", "cancel", "disconnect closed"}));
}

TEST_F(FrameTraceTest, EachConnectionHasItsOwnNumberAndAFailedConnectIsTraced) {
    Open(kLongMs);
    handler_.Close(false);
    ASSERT_EQ(handler_.Open(), Result::kOk);
    handler_.Close(false);
    // A second handler writes to the same sink, so the comparison of numbers below also covers
    // connections of different handlers.
    TestHandler refused;
    refused.Trace().SetSink(sink_);
    TCP_ConnectionParams nowhere = peer_.Params(kShortMs);
    nowhere.port = 1;  // nothing listens there
    refused.SetTcpParams(nowhere);
    ASSERT_NE(refused.Open(), Result::kOk);

    const std::vector<Recorded> events = sink_->Events();
    // Two connections opened and closed give events 0 to 3, connect and disconnect in turn. The
    // refused one adds only event 4, a connect with an error and no disconnect.
    ASSERT_EQ(events.size(), 5U);
    EXPECT_NE(events[0].connection, events[2].connection);
    EXPECT_NE(events[2].connection, events[4].connection);
    EXPECT_EQ(events[4].kind, Kind::kConnect);
    EXPECT_NE(events[4].result, Result::kOk);
    EXPECT_EQ(events[4].device, "127.0.0.1:1");
}

TEST_F(FrameTraceTest, WithoutSinkNothingIsTraced) {
    // A null sink is a valid setting: the handler must still open, exchange a message and close as
    // usual.
    handler_.Trace().SetSink(nullptr);
    handler_.SetTcpParams(peer_.Params(kLongMs));
    ASSERT_EQ(handler_.Open(), Result::kOk);
    ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk);
    handler_.Close(false);
    EXPECT_TRUE(sink_->Events().empty());
}

}  // namespace
