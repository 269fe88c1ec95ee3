#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ScriptedPeer.h"
#include "tests/uecp/TestHandler.h"
#include "uecp/core/UecpFrame.h"

namespace {

using uecp_test::kLongMs;
using uecp_test::kShortMs;
using uecp_test::TestHandler;

constexpr uint8_t kRequestMec = 0x40;
constexpr uint8_t kRequestCode = 0x07;  // byte 4 of request and answer

// A request whose answer starts with kRequestMec and carries kRequestCode in byte 4.
std::unique_ptr<UECPMessage> Request(bool expect_answer = false) {
    auto message = std::make_unique<UECPMessage>();
    const std::vector<uint8_t> bytes = {kRequestMec, 0x01, 0x02, 0x03, kRequestCode};
    std::copy(bytes.begin(), bytes.end(), message->data.begin());
    message->length = static_cast<int32_t>(bytes.size());
    message->address = 0x0102;
    message->expect_answer = expect_answer;
    message->answer_mec = kRequestMec;
    message->answer_code = kRequestCode;
    return message;
}

const std::vector<uint8_t> kAnswer = {kRequestMec, 0xAA, 0xBB, 0xCC, kRequestCode, 0x11, 0x22};
const std::vector<uint8_t> kOtherAnswer = {kRequestMec, 0xAA, 0xBB, 0xCC, kRequestCode + 1, 0x11};

ScriptedPeer::Script Reply(std::vector<PeerReply> replies) {
    return [replies](const PeerFrame& /*request*/) { return replies; };
}

std::vector<uint8_t> SequencesOf(const std::vector<PeerFrame>& frames) {
    std::vector<uint8_t> sequences;
    for (const PeerFrame& frame : frames) {
        sequences.push_back(frame.sequence);
    }
    return sequences;
}

class MessageHandlerTest : public ::testing::Test {
protected:
    void Open(int32_t read_timeout_ms) {
        handler_.SetTcpParams(peer_.Params(read_timeout_ms));
        ASSERT_EQ(handler_.Open(), Result::kOk);
        ASSERT_TRUE(peer_.WaitForConnections(1));
    }
    // Every frame the handler sent has been read by the peer once this returns.
    std::vector<PeerFrame> FramesAfterClose() {
        handler_.Close(false);
        EXPECT_TRUE(peer_.WaitForClosed(1));
        return peer_.Frames();
    }

    ScriptedPeer peer_;
    TestHandler handler_;
};

TEST_F(MessageHandlerTest, SequenceStartsAtZeroAfterOpenAndWrapsToOne) {
    Open(kLongMs);
    constexpr int kRequests = 257;
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk) << "request " << i;
    }
    const std::vector<uint8_t> sequences = SequencesOf(FramesAfterClose());
    ASSERT_EQ(sequences.size(), static_cast<size_t>(kRequests));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(sequences[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(sequences.back(), 1);
    EXPECT_EQ(handler_.GetSequence(), 2);
}

TEST_F(MessageHandlerTest, RequestFrameCarriesAddressAndMessage) {
    Open(kLongMs);
    ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk);
    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_TRUE(frames[0].crc_ok);
    EXPECT_EQ(frames[0].address, 0x0102);
    EXPECT_EQ(frames[0].message, (std::vector<uint8_t>{kRequestMec, 0x01, 0x02, 0x03, kRequestCode}));
}

// One exchange against a peer that answers every request with the same frames.
struct ExchangeCase {
    std::string name;
    std::vector<PeerReply> replies;
    bool expect_answer;
    int32_t read_timeout_ms;  // long where the result must come without waiting it out
    ResultCode expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ExchangeCase& param, std::ostream* out) {
    *out << param.name;
}

class ExchangeTest : public MessageHandlerTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTest, EndsWithTheResultOfTheFirstDecisiveFrame) {
    const ExchangeCase& exchange = GetParam();
    peer_.SetScript(Reply(exchange.replies));
    Open(exchange.read_timeout_ms);
    const std::unique_ptr<UECPMessage> request = Request(exchange.expect_answer);
    EXPECT_EQ(handler_.SendMessage(*request), exchange.expected);
    EXPECT_EQ(handler_.GetTimeoutsWaited(), exchange.read_timeout_ms == kShortMs ? 1 : 0);
    if (exchange.expected == Result::kOk && exchange.expect_answer) {
        ASSERT_NE(request->answer, nullptr);
        EXPECT_EQ(
            std::vector<uint8_t>(request->answer->Data(), request->answer->Data() + request->answer->Size()),
            kAnswer);
    } else {
        EXPECT_EQ(request->answer, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"AckOnly", {{ScriptedPeer::Ack()}}, false, kLongMs, Result::kOk},
        ExchangeCase{"AckThenAnswer", {{ScriptedPeer::Ack()}, {kAnswer}}, true, kLongMs, Result::kOk},
        ExchangeCase{
            "AnswerBeforeAck", {{kAnswer}, {ScriptedPeer::Ack()}}, true, kShortMs, Result::kReadTimeout},
        // The answer behind the negative acknowledgement would match: it is never waited for.
        ExchangeCase{"NackCode3", {{ScriptedPeer::Ack(3)}, {kAnswer}}, true, kLongMs, 24},
        ExchangeCase{"NackCode20", {{ScriptedPeer::Ack(20)}}, false, kLongMs, 39},
        ExchangeCase{"BadCrcWhileAnswerAwaited",
                     {{ScriptedPeer::Ack()}, {kAnswer, PeerCrc::kCorrupt}, {kAnswer}},
                     true,
                     kLongMs,
                     Result::kCrc},
        ExchangeCase{"BadCrcWhileAckAwaitedIsIgnored",
                     {{ScriptedPeer::Ack(), PeerCrc::kCorrupt}, {ScriptedPeer::Ack()}, {kAnswer}},
                     true,
                     kLongMs,
                     Result::kOk},
        ExchangeCase{"WildcardCrcCounts",
                     {{ScriptedPeer::Ack(), PeerCrc::kWildcard}, {kAnswer, PeerCrc::kWildcard}},
                     true,
                     kLongMs,
                     Result::kOk},
        ExchangeCase{"NonMatchingAnswerThenSilence",
                     {{ScriptedPeer::Ack()}, {kOtherAnswer}},
                     true,
                     kShortMs,
                     Result::kReadTimeout},
        ExchangeCase{"SilentPeer", {}, false, kShortMs, Result::kNoAck},
        // An acknowledgement message too short to hold a code is no acknowledgement.
        ExchangeCase{"AckWithoutCode", {{{Uecp::kMecAck}}}, false, kShortMs, Result::kNoAck}),
    [](const ::testing::TestParamInfo<ExchangeCase>& param_info) { return param_info.param.name; });

TEST_F(MessageHandlerTest, RetriesAgainstSilentPeerSendThreeFramesWithNewSequenceNumbers) {
    peer_.SetScript(ScriptedPeer::Silent());
    Open(kShortMs);
    handler_.SetRetries(2);
    const int64_t process_before = UECPMessageHandler::GetProcessTimeoutsWaited();
    EXPECT_EQ(handler_.SendMessage(*Request()), Result::kNoAck);
    EXPECT_EQ(UECPMessageHandler::GetProcessTimeoutsWaited() - process_before, 3);
    EXPECT_EQ(handler_.GetRetryCount(), 3);
    EXPECT_EQ(handler_.GetMaxRetryCount(), 3);
    EXPECT_EQ(handler_.GetTimeoutsWaited(), 3);
    EXPECT_EQ(SequencesOf(FramesAfterClose()), (std::vector<uint8_t>{0, 1, 2}));
}

TEST_F(MessageHandlerTest, RetryAfterLostAckSucceeds) {
    peer_.SetScript([requests = 0](const PeerFrame& /*request*/) mutable {
        return ++requests == 1 ? std::vector<PeerReply>{} : std::vector<PeerReply>{{ScriptedPeer::Ack()}};
    });
    Open(kShortMs);
    handler_.SetRetries(2);
    EXPECT_EQ(handler_.SendMessage(*Request()), Result::kOk);
    EXPECT_EQ(handler_.GetMaxRetryCount(), 1);
    EXPECT_EQ(SequencesOf(FramesAfterClose()), (std::vector<uint8_t>{0, 1}));
}

// How the counter of an acknowledgement the peer sends relates to its request's.
enum class AckCounter { kOwn, kZero, kPrevious, kNext, kDeviceOwn };

struct PeerAck {
    AckCounter counter;
    uint8_t code = Uecp::kAckPositive;
};

// The counter a device that numbers its own frames puts in its next one: 255 wraps to 1.
class DeviceCounter {
public:
    explicit DeviceCounter(uint8_t start) : next_(start) {}
    uint8_t Take() {
        const uint8_t taken = next_;
        next_ = next_ == 255 ? 1 : static_cast<uint8_t>(next_ + 1);
        return taken;
    }

private:
    uint8_t next_;
};

ScriptedPeer::Script AcksWith(std::vector<PeerAck> acks) {
    auto device = std::make_shared<DeviceCounter>(200);
    return [acks, device](const PeerFrame& request) {
        std::vector<PeerReply> replies;
        for (const PeerAck& ack : acks) {
            PeerReply reply{ScriptedPeer::Ack(ack.code)};
            switch (ack.counter) {
                case AckCounter::kOwn:
                    break;
                case AckCounter::kZero:
                    reply.sequence = 0;
                    break;
                case AckCounter::kPrevious:
                    reply.sequence = static_cast<uint8_t>(request.sequence - 1);
                    break;
                case AckCounter::kNext:
                    reply.sequence = static_cast<uint8_t>(request.sequence + 1);
                    break;
                case AckCounter::kDeviceOwn:
                    reply.sequence = device->Take();
                    break;
            }
            replies.push_back(reply);
        }
        return replies;
    };
}

struct AckCounterCase {
    std::string name;
    std::vector<PeerAck> acks;  // of every request, sent together, in this order
    ResultCode expected;
};

void PrintTo(const AckCounterCase& param, std::ostream* out) {
    *out << param.name;
}

class AckCounterTest : public MessageHandlerTest, public ::testing::WithParamInterface<AckCounterCase> {};

// The SQC of a device's frame is the device's own: the first acknowledgement ends the wait,
// whatever counter it carries, and never after a time-out waited out. Three requests, so the
// counters 0, 1 and 2 are each met.
TEST_P(AckCounterTest, TheFirstAcknowledgementEndsTheWaitWhateverItsCounter) {
    const AckCounterCase& exchange = GetParam();
    peer_.SetScript(AcksWith(exchange.acks));
    Open(kLongMs);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(handler_.SendMessage(*Request()), exchange.expected) << "request " << i;
        // Every acknowledgement of this request is in before the next one leaves: one still on
        // its way then would stand for the next request's own, its counter deciding nothing.
        ASSERT_TRUE(handler_.WaitForDelivered(static_cast<int32_t>((i + 1) * exchange.acks.size())));
    }
    EXPECT_EQ(handler_.GetTimeoutsWaited(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, AckCounterTest,
    ::testing::Values(
        AckCounterCase{"Echoed", {{AckCounter::kOwn}}, Result::kOk},
        AckCounterCase{"Zero", {{AckCounter::kZero}}, Result::kOk},
        AckCounterCase{"ZeroNack", {{AckCounter::kZero, 3}}, 24},
        AckCounterCase{"Previous", {{AckCounter::kPrevious}}, Result::kOk},
        AckCounterCase{"Next", {{AckCounter::kNext}}, Result::kOk},
        AckCounterCase{"DeviceOwn", {{AckCounter::kDeviceOwn}}, Result::kOk},
        // A second acknowledgement behind the first changes nothing.
        AckCounterCase{"PreviousNackThenOwnAck", {{AckCounter::kPrevious, 5}, {AckCounter::kOwn}}, 26},
        AckCounterCase{
            "OwnAckThenPreviousNack", {{AckCounter::kOwn}, {AckCounter::kPrevious, 5}}, Result::kOk},
        AckCounterCase{"DeviceOwnNackThenOwnAck", {{AckCounter::kDeviceOwn, 5}, {AckCounter::kOwn}}, 26}),
    [](const ::testing::TestParamInfo<AckCounterCase>& param_info) { return param_info.param.name; });

// A device whose own counter runs in step with the requests' (from 0, and from 254 over the
// wrap) and then leaves it: every acknowledgement still ends its wait at once.
TEST_F(MessageHandlerTest, ACounterInStepByChanceNeverHoldsAnAcknowledgementBack) {
    for (const uint8_t start : {uint8_t{0}, uint8_t{254}}) {
        SCOPED_TRACE(start);
        auto device = std::make_shared<DeviceCounter>(start);
        peer_.SetScript([device](const PeerFrame& /*request*/) {
            PeerReply reply{ScriptedPeer::Ack()};
            reply.sequence = device->Take();
            return std::vector<PeerReply>{reply};
        });
        Open(kLongMs);
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk) << "request " << i;
        }
        EXPECT_EQ(handler_.GetTimeoutsWaited(), 0);
        FramesAfterClose();
    }
}

TEST_F(MessageHandlerTest, OnlyNonMatchingAnswersUntilTheTimeOutEndWithNoAnswer) {
    constexpr int32_t kAnswerWaitMs = 200;
    peer_.SetScript(Reply({{ScriptedPeer::Ack()}, {kOtherAnswer}}));
    Open(kAnswerWaitMs);
    const std::unique_ptr<UECPMessage> request = Request(true);
    auto result = std::async(std::launch::async, [&] { return handler_.SendMessage(*request); });
    // Keep non-matching frames coming, far more often than the time-out, until the request ends.
    while (result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        peer_.Send({{kOtherAnswer}});
    }
    EXPECT_EQ(result.get(), Result::kNoAnswer);
    EXPECT_EQ(request->answer, nullptr);
    EXPECT_EQ(handler_.GetTimeoutsWaited(), 1);
}

TEST_F(MessageHandlerTest, The33rdQueuedFrameDropsTheOldest) {
    Open(kLongMs);
    constexpr int kFrames = 33;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(peer_.Send({{kAnswer}}, 0, static_cast<uint8_t>(i)));
    }
    ASSERT_TRUE(handler_.WaitForDelivered(kFrames));
    for (int i = 1; i < kFrames; ++i) {
        std::unique_ptr<FrameData> frame;
        ASSERT_EQ(handler_.TakeFrame(0, frame), Result::kOk);
        EXPECT_EQ(frame->sequence, i);
    }
    std::unique_ptr<FrameData> none;
    EXPECT_EQ(handler_.TakeFrame(0, none), Result::kReadTimeout);
    EXPECT_EQ(none, nullptr);
}

TEST_F(MessageHandlerTest, OpenTwiceGivesAlreadyOpenAndCloseThenOpenReconnects) {
    Open(kLongMs);
    EXPECT_EQ(handler_.Open(), Result::kDeviceAlreadyOpen);
    ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk);
    ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk);

    handler_.Close(false);
    EXPECT_FALSE(handler_.IsTransportOpen());
    ASSERT_NE(handler_.GetParams(), nullptr);
    ASSERT_EQ(handler_.Open(), Result::kOk);
    ASSERT_TRUE(peer_.WaitForConnections(2));
    EXPECT_TRUE(handler_.IsTransportOpen());
    ASSERT_EQ(handler_.SendMessage(*Request()), Result::kOk);
    EXPECT_EQ(SequencesOf(FramesAfterClose()), (std::vector<uint8_t>{0, 1, 0}));
}

TEST_F(MessageHandlerTest, CancelFromAnotherThreadEndsTheWaitPromptly) {
    constexpr int32_t kNeverMs = 20000;
    peer_.SetScript(ScriptedPeer::Silent());
    Open(kNeverMs);
    handler_.SetRetries(2);
    const auto started = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [&] { return handler_.SendMessage(*Request()); });
    ASSERT_TRUE(peer_.WaitForFrames(1));
    handler_.Cancel(true);
    EXPECT_EQ(result.get(), Result::kCancelledByUser);
    // Ended by the cancel, not by the read time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kNeverMs));
    EXPECT_EQ(handler_.GetRetryCount(), 0);

    // The flag ends with the attempt it cancelled.
    peer_.SetScript(ScriptedPeer::AckAll());
    EXPECT_EQ(handler_.SendMessage(*Request()), Result::kOk);
}

// A device that goes away (a reboot) may close the link without acknowledging or answering:
// no frame can come any more, so the wait ends with the result its time-out would give, and no
// time-out counts as waited out.
TEST_F(MessageHandlerTest, APeerThatClosesTheLinkEndsTheWaitWithTheTimeOutsResult) {
    constexpr int32_t kNeverMs = 20000;
    struct Case {
        const char* what;
        ScriptedPeer::Script script;
        bool expect_answer;
        ResultCode expected;
    };
    const Case cases[] = {
        {"no acknowledgement", ScriptedPeer::Silent(), false, Result::kNoAck},
        {"acknowledged, no answer", ScriptedPeer::AckAll(), true, Result::kReadTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer;
        peer.SetScript(c.script);
        peer.HangUpAfterNextFrame();
        TestHandler handler;
        handler.SetTcpParams(peer.Params(kNeverMs));
        ASSERT_EQ(handler.Open(), Result::kOk);
        EXPECT_EQ(handler.SendMessage(*Request(c.expect_answer)), c.expected);
        EXPECT_EQ(handler.GetTimeoutsWaited(), 0);
    }
}

TEST_F(MessageHandlerTest, TakeOverMovesTheConnectionToAnotherHandler) {
    Open(kLongMs);
    TestHandler other;
    ASSERT_EQ(other.TakeOverTransport(handler_), Result::kOk);
    EXPECT_FALSE(handler_.IsTransportOpen());
    EXPECT_EQ(handler_.GetParams(), nullptr);
    EXPECT_TRUE(other.IsTransportOpen());
    // Acknowledgements now reach the new owner.
    EXPECT_EQ(other.SendMessage(*Request()), Result::kOk);
    EXPECT_EQ(handler_.SendMessage(*Request()), Result::kDeviceNotOpen);
    EXPECT_EQ(peer_.Connections(), 1);

    std::unique_ptr<UECP_IO> transport;
    std::unique_ptr<UECP_IO_ConnectionParams> params;
    EXPECT_EQ(handler_.DetachTransport(transport, params), Result::kOpenParamsNotSet);
    handler_.SetTcpParams(peer_.Params(kLongMs));
    EXPECT_EQ(handler_.DetachTransport(transport, params), Result::kDeviceNotOpen);
    EXPECT_EQ(other.TakeOverTransport(handler_), Result::kDeviceNotOpen);
    EXPECT_TRUE(other.IsTransportOpen());
}

// A bound port without a listener: connections to it are refused at once.
class RefusingPort {
public:
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return port_; }

private:
    int fd_;
    uint16_t port_ = 0;
};

TEST(MessageHandlerWithoutConnection, ReportsMissingParametersTransportAndFailedConnect) {
    TestHandler handler;
    EXPECT_EQ(handler.SendMessage(*Request()), Result::kDeviceNotOpen);
    EXPECT_EQ(handler.Open(), Result::kOpenParamsNotSet);
    std::string serial_number = "unchanged";
    EXPECT_EQ(handler.ReadSerialNumber(serial_number, 0), Result::kNotSupported);
    EXPECT_EQ(serial_number, "unchanged");

    const RefusingPort refusing;
    TCP_ConnectionParams params("127.0.0.1", refusing.Port());
    params.connect_timeout = kLongMs;
    handler.SetTcpParams(params);
    EXPECT_EQ(handler.Open(), Result::kConnect);
    EXPECT_FALSE(handler.IsTransportOpen());
    // The failed transport is gone, so this is a new attempt rather than "already open".
    EXPECT_EQ(handler.Open(), Result::kConnect);
    EXPECT_EQ(handler.SendMessage(*Request()), Result::kDeviceNotOpen);
}

}  // namespace
