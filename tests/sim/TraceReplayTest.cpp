// Reading a trace, cutting it into exchanges, and playing it: each request takes the next
// recorded exchange of its kind, and one the trace holds nothing more for keeps the model's
// answer and is named in the journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimDevice.h"
#include "sim/TraceReplay.h"
#include "sim/app/TraceFile.h"
#include "tests/support/ScriptedPeer.h"
#include "uecp/core/BigEndian.h"
#include "uecp/core/UecpFrame.h"

namespace sim {
namespace {

using Event = TraceLine::Event;

const std::string kHead = "{\"event\":\"trace\",\"format\":1,\"masked\":false}\n";

std::vector<uint8_t> Frame(const std::vector<uint8_t>& message, uint8_t sequence) {
    return ScriptedPeer::EncodeFrame(message, 0, sequence);
}

// A "ZEL_DATA" request of the given kind for data item id.
std::vector<uint8_t> DataRequest(bool get, uint32_t id, uint8_t sequence) {
    // Written out by hand, with the same header layout that RequestMessage produces. The second
    // byte, 18, counts the bytes after it, 20 in all. The fifth tells get from set.
    std::vector<uint8_t> message = {
        0x2D, 18, 0x4B, 0x4B, static_cast<uint8_t>(get ? 1 : 0), 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0,    0,  0,    28};
    // Overwrites four of the zeros, bytes 11 to 14, with the item id, most significant byte first.
    // For 20 they become 00 00 00 14.
    Uecp::StoreBe32(message.data() + 11, id);
    return Frame(message, sequence);
}

// Directions are seen from the requesting side: Sent is a request to the device, Received is what
// came back. Times are in microseconds, while replayed delays are in milliseconds.
TraceLine Sent(uint64_t connection, int64_t us, std::vector<uint8_t> bytes) {
    return {Event::kFrame, us, connection, "dev", true, std::move(bytes), false};
}

TraceLine Received(uint64_t connection, int64_t us, std::vector<uint8_t> bytes) {
    return {Event::kFrame, us, connection, "dev", false, std::move(bytes), false};
}

TEST(TraceReplay, RequestKindNamesFunctionDirectionAndItem) {
    const std::vector<uint8_t> status = DataRequest(true, 2000003, 0);
    const std::vector<uint8_t> chunk = DataRequest(false, 2000007, 0);
    const std::vector<uint8_t> ack = Frame({0x18, 0}, 0);
    EXPECT_EQ(RequestKind(status.data(), static_cast<int32_t>(status.size())), "ZEL_DATA get 2000003");
    EXPECT_EQ(RequestKind(chunk.data(), static_cast<int32_t>(chunk.size())), "ZEL_DATA set 2000007");
    // A frame that is no maker-specific message has no function or item to name, so its kind is
    // just the message code.
    EXPECT_EQ(RequestKind(ack.data(), static_cast<int32_t>(ack.size())), "MEC 0x18");
}

TEST(TraceReplay, GroupsRepliesWithTheirRequestPerConnection) {
    const std::vector<uint8_t> a = DataRequest(true, 20, 0);
    const std::vector<uint8_t> b = DataRequest(false, 2000002, 0);
    const std::vector<uint8_t> ack = Frame({0x18, 0}, 0);
    const std::vector<TraceLine> lines = {
        Received(1, 10, ack),  // before any request: belongs to none
        Sent(1, 1000, a),       Sent(2, 1500, b),       Received(1, 3500, ack),
        Received(2, 4000, ack), Received(1, 9800, ack), {Event::kDisconnect, 9900, 1, "dev", false, {}, true},
    };
    // Both connections name the device "dev", so they merge into one recorded device. Its
    // exchanges follow the order in which the requests left: a at 1000 comes before b at 1500,
    // although their replies interleave.
    const std::vector<RecordedDevice> devices = GroupTrace(lines);
    ASSERT_EQ(devices.size(), 1U);
    ASSERT_EQ(devices[0].exchanges.size(), 2U);
    const RecordedExchange& first = devices[0].exchanges[0];
    EXPECT_EQ(first.request, a);
    ASSERT_EQ(first.replies.size(), 2U);
    // 3500 - 1000 is 2500 microseconds, cut down to 2 whole milliseconds. The next delay counts
    // from the previous reply and not from the request: 9800 - 3500 is 6300, which gives 6.
    EXPECT_EQ(first.replies[0].delay_ms, 2);  // 2.5 ms after the request
    EXPECT_EQ(first.replies[1].delay_ms, 6);  // 6.3 ms after the reply before it
    EXPECT_TRUE(first.then_disconnect);
    EXPECT_EQ(devices[0].exchanges[1].replies.size(), 1U);
    // The disconnect was recorded on connection 1, so the exchange on connection 2 must stay
    // unmarked even though both belong to the same device.
    EXPECT_FALSE(devices[0].exchanges[1].then_disconnect);
}

TEST(TraceReplay, HangUpSeenWhileTheNextRequestLeftBelongsBehindTheReplyBefore) {
    const std::vector<uint8_t> chunk = DataRequest(false, 2000007, 0);
    const std::vector<uint8_t> ack = Frame({0x18, 0}, 0);
    const std::vector<TraceLine> lines = {
        Sent(1, 100, chunk),
        Received(1, 200, ack),
        Sent(1, 300, chunk),
        {Event::kDisconnect, 400, 1, "dev", false, {}, true},
    };
    const std::vector<RecordedDevice> devices = GroupTrace(lines);
    // The second chunk went out at 300 and got no reply before the hang-up at 400. It still counts
    // as an exchange of its own, with the hang-up credited to the one that was answered, so that a
    // replay closes behind that acknowledgement.
    ASSERT_EQ(devices.at(0).exchanges.size(), 2U);
    EXPECT_TRUE(devices[0].exchanges[0].then_disconnect);
    EXPECT_FALSE(devices[0].exchanges[1].then_disconnect);
}

TEST(TraceReplay, EachRequestTakesTheNextOfItsKindThenTheModelAnswers) {
    const std::vector<uint8_t> status = DataRequest(true, 2000003, 0);
    // The two recorded answers differ in their sequence numbers, 200 and 201, so comparing bytes
    // tells which exchange was played.
    const std::vector<uint8_t> first_answer = Frame({0x18, 0}, 200);
    const std::vector<uint8_t> second_answer = Frame({0x18, 0}, 201);
    RecordedDevice device{"dev",
                          {{status, {{first_answer, 0}}, false}, {status, {{second_answer, 7}}, true}}};
    TraceReplay replay(device);

    DeviceResponse model;
    model.frames.push_back({{0x01}, 0});
    // Play changes the response in place, so each round starts from a fresh copy of the model's
    // answer. Reusing the previous one would hide whether the third round really leaves it alone.
    DeviceResponse response = model;
    EXPECT_EQ(replay.Play(status.data(), static_cast<int32_t>(status.size()), response).event, "replay");
    ASSERT_EQ(response.frames.size(), 1U);
    EXPECT_EQ(response.frames[0].bytes, first_answer);
    EXPECT_FALSE(response.close_connection);

    response = model;
    // The same request again, byte for byte: the first exchange is used up, so the second one
    // applies, with its 7 ms delay and its disconnect.
    replay.Play(status.data(), static_cast<int32_t>(status.size()), response);
    EXPECT_EQ(response.frames[0].bytes, second_answer);
    EXPECT_EQ(response.frames[0].delay_ms, 7);
    EXPECT_TRUE(response.close_connection);

    response = model;
    // Both exchanges of this kind are spent. Recorded ones are not started over; the response
    // stays as it was passed in and the returned entry names the kind.
    const JournalEntry missing = replay.Play(status.data(), static_cast<int32_t>(status.size()), response);
    EXPECT_EQ(missing.event, "replay_missing");
    EXPECT_EQ(missing.Text("kind"), "ZEL_DATA get 2000003");
    EXPECT_EQ(response.frames[0].bytes, model.frames[0].bytes);
}

// One trace text and what reading it must give. lines does not count the head, so a head with two
// events gives 2.
struct ReadCase {
    const char* name;
    std::string text;
    bool read;
    std::string error;  // of a refused trace
    size_t lines = 0;   // of a read one
};

TEST(TraceFile, ReadsTracesAndNamesTheLineOfWhatItRefuses) {
    const std::string frame =
        R"({"t_us":5,"conn":1,"device":"d","event":"frame","dir":"sent","hex":"FE00FF"})";
    const std::string connect = R"({"t_us":0,"conn":1,"device":"d","event":"connect","result":"IDS_ERR_OK"})";
    const std::vector<ReadCase> cases = {
        {"whole", kHead + connect + "\n" + frame + "\n", true, "", 2},
        {"last line cut short", kHead + connect + "\n" + frame.substr(0, 20), true, "", 1},
        {"a line cut short inside", kHead + frame.substr(0, 20) + "\n" + connect + "\n", false,
         "line 2: not a JSON object"},
        {"no head", connect + "\n", false,
         "line 1: not a trace of format 1 (its first line must be {\"event\":\"trace\",\"format\":1,...})"},
        {"empty", "", false, "empty: no trace"},
        {"odd hex",
         kHead + R"({"t_us":5,"conn":1,"device":"d","event":"frame","dir":"sent","hex":"FE0"})" + "\n", false,
         "line 2: hex must hold 1 to 524 whole bytes"},
        {"no hex digit",
         kHead + R"({"t_us":5,"conn":1,"device":"d","event":"frame","dir":"sent","hex":"FG"})" + "\n", false,
         "line 2: hex holds a character that is no hexadecimal digit"},
        {"negative time", kHead + R"({"t_us":-5,"conn":1,"device":"d","event":"cancel"})" + "\n", false,
         "line 2: t_us and conn must be whole numbers from 0 up"},
        {"unknown event", kHead + R"({"t_us":5,"conn":1,"device":"d","event":"hello"})" + "\n", false,
         "line 2: unknown event"},
        {"line too long", kHead + std::string(kMaxTraceLineBytes + 1, ' ') + "\n", false,
         "line 2: longer than 4096 bytes"},
    };
    for (const ReadCase& c : cases) {
        // Adds the case name to a failure message, as all cases share the same checks. lines and
        // error are created anew for each case, so nothing carries over from the one before.
        SCOPED_TRACE(c.name);
        std::vector<TraceLine> lines;
        std::string error;
        EXPECT_EQ(ReadTraceText(c.text, lines, error), c.read);
        if (c.read) {
            EXPECT_EQ(lines.size(), c.lines);
        } else {
            // The full text is compared, so rewording a message in the reader means changing the
            // table as well.
            EXPECT_EQ(error, c.error);
        }
    }
}

}  // namespace
}  // namespace sim
