/*
 * Runs function calls through a real connection to a scripted peer and checks both ends: the bytes
 * that reach the wire and the values or result codes that come back. A test builds a function with
 * its parameters, sets the peer's script where an answer is needed, opens the handler and executes
 * the call. The frames are read only after closing, when the peer is known to have taken in
 * everything sent. Device-specific calls add a step, since the handler must first learn the device
 * type through an identification query and keeps it until the connection closes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/CuecpFunction.h"
#include "catalog/FunctionCatalog.h"
#include "catalog/FunctionNames.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/uecp/TestHandler.h"
#include "uecp/CuecpMessageHandler.h"
#include "uecp/core/UecpFrame.h"

namespace {

using CUECP::CuecpFunction;
using CUECP::CuecpParam;
using CUECP::FunctionType;
using uecp_test::kLongMs;
using uecp_test::kShortMs;

constexpr uint16_t kDeviceType = 0x1234;
constexpr size_t kIdentityResultBytes = 36;  // 43 minus the seven header bytes

using AnswerFor = std::function<std::vector<uint8_t>(const PeerFrame& request)>;

// The length is tested first, so that a shorter message is never indexed at the flag. A set
// function carries 0 there and gets only the acknowledgement.
bool AsksForAnswer(const PeerFrame& request) {
    return request.message.size() >= Uecp::kMakerHeaderLength &&
           request.message[0] == Uecp::kMecMakerSpecific &&
           request.message[Uecp::kMakerOffsetAnswerFlag] == 1;
}

// Acknowledges every request and answers those that ask for it with answer_for's message.
ScriptedPeer::Script Device(AnswerFor answer_for) {
    return [answer_for](const PeerFrame& request) {
        // The acknowledgement must come first: the handler waits for it before it looks for an
        // answer, so an answer sent ahead of it would not count.
        std::vector<PeerReply> replies = {{ScriptedPeer::Ack()}};
        if (AsksForAnswer(request)) {
            replies.push_back({answer_for(request)});
        }
        return replies;
    };
}

// The identification answer, its type low byte first as the device reports it.
std::vector<uint8_t> Identity(const PeerFrame& request, size_t result_bytes = kIdentityResultBytes) {
    std::vector<uint8_t> answer =
        ScriptedPeer::MakerAnswer(request, std::vector<uint8_t>(result_bytes, 0x20));
    // For 0x1234 this writes 0x34 and then 0x12, over the type bytes that MakerAnswer put there.
    // The handler has to put them together again as 0x1234.
    answer[Uecp::kMakerOffsetType] = kDeviceType & 0xFF;
    answer[Uecp::kMakerOffsetType + 1] = kDeviceType >> 8;
    return answer;
}

// A device of type kDeviceType that gives result as the answer of every other function.
AnswerFor TypedDevice(std::vector<uint8_t> result) {
    return [result](const PeerFrame& request) {
        // The identification query is told apart by its function code and needs its own answer,
        // because the handler accepts only one result length for it. Reading the code needs no
        // length check here, as Device calls this only for messages with a full header.
        if (request.message[Uecp::kMakerOffsetFunction] == CUECP::FunctionCode::kCommonInfo) {
            return Identity(request);
        }
        return ScriptedPeer::MakerAnswer(request, result);
    };
}

std::vector<uint8_t> Bytes(const CuecpParam& param) {
    const uint8_t* data = param.GetData();
    // A parameter without data gives an empty vector instead of a range built on a null pointer.
    return data == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + param.GetSize());
}

class FunctionCallHandlerTest : public ::testing::Test {
protected:
    // The long default suits tests whose result must come without waiting; a test that expects a
    // time-out passes the short one.
    void Open(int32_t read_timeout_ms = kLongMs) {
        handler_.SetTcpParams(peer_.Params(read_timeout_ms));
        ASSERT_EQ(handler_.Open(), Result::kOk);
    }
    // Every frame sent on the connections so far has been read by the peer once this returns.
    std::vector<PeerFrame> FramesAfterClose(int32_t connections = 1) {
        // Closing first is what makes the peer see the end of the stream. The count covers all
        // connections of the test so far, so one that reopened passes 2.
        handler_.Close(false);
        EXPECT_TRUE(peer_.WaitForClosed(connections));
        return peer_.Frames();
    }

    // The handler is declared after the peer and so destroyed before it, which ends the connection
    // while the peer is still there.
    ScriptedPeer peer_;
    CUECP::MessageHandler handler_;
};

TEST_F(FunctionCallHandlerTest, SetFunctionSendsHeaderAndValuesAndWaitsOnlyForTheAck) {
    // The function is not device-specific, so the header carries 0x4B 0x4B in place of a device
    // type. The last argument is the address expected in the frame.
    CuecpFunction function(0x30, FunctionType::Set, CuecpFunction::kDefaultReturnOffset, false, 0x0102);
    function.AddOutParamOfType("value", CUECP::ParamType::Long, std::nullopt, CuecpParam::kNoLimit, 0)
        ->SetLong(0x01020304);
    function.AddOutParamOfType("flag", CUECP::ParamType::Byte, std::nullopt, CuecpParam::kNoLimit, 0)
        ->SetByte(5);
    Open();  // an answer wait would run for the whole read time-out and end with 7
    EXPECT_EQ(handler_.Execute(&function), Result::kOk);
    EXPECT_EQ(function.GetLastResult(), Result::kOk);

    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].address, 0x0102);
    // The length byte counts what follows it: five more header bytes and the body. Here that is 5
    // + 4 + 1 = 10, or 0x0A. The long goes out high byte first.
    EXPECT_EQ(frames[0].message,
              (std::vector<uint8_t>{0x2D, 0x0A, 0x4B, 0x4B, 0x00, 0x00, 0x30, 0x01, 0x02, 0x03, 0x04, 0x05}));
}

TEST_F(FunctionCallHandlerTest, ZelDataSetCarriesTheItemPieceAfterTheHeader) {
    const std::unique_ptr<CuecpFunction> function =
        CUECP::CreateFunction(CUECP::FunctionCode::kZelData, FunctionType::Set);
    ASSERT_NE(function, nullptr);
    CUECP::ParamList& params = function->GetOutParams();
    // Counting up and flipping with 0xFD puts the special bytes at the front: index 0 gives 0xFD,
    // index 2 gives 0xFF and index 3 gives 0xFE. They must arrive unchanged in the unpacked
    // message.
    std::vector<uint8_t> piece(220);
    for (size_t i = 0; i < piece.size(); ++i) {
        piece[i] = static_cast<uint8_t>(i ^ 0xFD);  // stuffing bytes included
    }
    params.GetAt(0)->SetLong(0);
    params.GetAt(1)->SetLong(2000007);
    params.GetAt(2)->SetLong(440);
    params.GetAt(3)->SetByte(220);
    ASSERT_EQ(params.GetAt(4)->SetBytes(piece.data(), static_cast<int32_t>(piece.size())),
              CUECP::ParamResult::Ok);
    Open();
    EXPECT_EQ(handler_.Execute(function.get()), Result::kOk);

    // The body is three longs, one byte and the piece: 12 + 1 + 220 = 233, and with the five
    // header bytes 238, or 0xEE. 2000007 is 0x001E8487, 440 is 0x01B8 and 220 is 0xDC.
    std::vector<uint8_t> expected = {0x2D, 0xEE, 0x4B, 0x4B, 0x00, 0x00, 0x64, 0,    0,    0,
                                     0,    0x00, 0x1E, 0x84, 0x87, 0,    0,    0x01, 0xB8, 0xDC};
    expected.insert(expected.end(), piece.begin(), piece.end());
    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].message, expected);
}

struct LengthByteCase {
    std::vector<uint8_t> value;
    // The bytes expected behind the header: the length of the value, then the value itself.
    std::vector<uint8_t> body;
};

class LengthByteTest : public FunctionCallHandlerTest,
                       public ::testing::WithParamInterface<LengthByteCase> {};

TEST_P(LengthByteTest, VariableOutParamGoesAfterItsLength) {
    CuecpFunction function(0x31, FunctionType::Set);
    // At most 8 bytes, at least 0, and the last argument asks for the length byte in front.
    // Without it the receiver could not tell where a value of variable size ends.
    auto* param = new CuecpParam("text", CUECP::ParamType::Binary, 8, 0, true);
    function.GetOutParams().Add(param);
    ASSERT_EQ(param->SetBytes(GetParam().value.data(), static_cast<int32_t>(GetParam().value.size())),
              CUECP::ParamResult::Ok);
    Open();
    EXPECT_EQ(handler_.Execute(&function), Result::kOk);
    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    const std::vector<uint8_t>& message = frames[0].message;
    // "ABC" makes a body of 4 bytes and a length byte of 9; the empty value still sends its own
    // zero length, which makes 6.
    EXPECT_EQ(message[Uecp::kMakerOffsetMel], GetParam().body.size() + Uecp::kMakerMelBase);
    EXPECT_EQ(std::vector<uint8_t>(message.begin() + Uecp::kMakerHeaderLength, message.end()),
              GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Values, LengthByteTest,
                         ::testing::Values(LengthByteCase{{0x41, 0x42, 0x43}, {0x03, 0x41, 0x42, 0x43}},
                                           LengthByteCase{{}, {0x00}}));

// A "get" function: one byte out; a long, a byte and up to two length-prefixed bytes back.
std::unique_ptr<CuecpFunction> GetFunction(bool device_specific = false) {
    auto function = std::make_unique<CuecpFunction>(0x33, FunctionType::Get,
                                                    CuecpFunction::kDefaultReturnOffset, device_specific);
    // The value 7 is the whole request body, so it is the last byte of each frame this function
    // produces.
    function->AddOutParamOfType("which", CUECP::ParamType::Byte, std::nullopt, CuecpParam::kNoLimit, 0)
        ->SetByte(7);
    function->AddRetParamOfType("number", CUECP::ParamType::Long, CuecpParam::kNoLimit, 0);
    function->AddRetParamOfType("state", CUECP::ParamType::Byte, CuecpParam::kNoLimit, 0);
    function->GetRetParams().Add(new CuecpParam("tail", CUECP::ParamType::Binary, 2, 0, true));
    return function;
}

struct DecodeCase {
    std::string name;
    // What the device sends behind the answer's header, decoded in the order number, state, tail.
    std::vector<uint8_t> result;
    ResultCode expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const DecodeCase& param, std::ostream* out) {
    *out << param.name;
}

class GetDecodeTest : public FunctionCallHandlerTest, public ::testing::WithParamInterface<DecodeCase> {};

// The exact answer splits into 1 2 3 4 for the long, 9 for the byte, then length 2 and the bytes
// A1 A2. The function keeps the same result code that Execute returns.
TEST_P(GetDecodeTest, DecodesTheResultBytesAfterTheReturnOffset) {
    const std::unique_ptr<CuecpFunction> function = GetFunction();
    peer_.SetScript(Device(TypedDevice(GetParam().result)));
    Open();
    EXPECT_EQ(handler_.Execute(function.get()), GetParam().expected);
    EXPECT_EQ(function->GetLastResult(), GetParam().expected);
    const CUECP::ParamList& answer = function->GetRetParams();
    // Parameters before the failing one keep what they decoded.
    EXPECT_EQ(answer.GetAt(0)->GetLong(), 0x01020304U);
    EXPECT_EQ(answer.GetAt(1)->GetByte(), 9);
    // The tail is compared only on success, since in the other cases the decoding fails at the
    // tail or behind it.
    if (GetParam().expected == Result::kOk) {
        EXPECT_EQ(Bytes(*answer.GetAt(2)), (std::vector<uint8_t>{0xA1, 0xA2}));
    }
    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].message, (std::vector<uint8_t>{0x2D, 0x06, 0x4B, 0x4B, 0x01, 0x00, 0x33, 0x07}));
}

// All cases start with the same five good bytes, so that the first two parameters can be checked
// each time. A byte left over or a missing length byte is a size error, while a length of 3 for a
// parameter of at most 2 is a parameter error, though all its bytes are present.
INSTANTIATE_TEST_SUITE_P(
    Answers, GetDecodeTest,
    ::testing::Values(
        DecodeCase{"Exact", {1, 2, 3, 4, 9, 2, 0xA1, 0xA2}, Result::kOk},
        DecodeCase{"OneByteMore", {1, 2, 3, 4, 9, 2, 0xA1, 0xA2, 0xFF}, Result::kUnexpectedSize},
        DecodeCase{"LengthByteMissing", {1, 2, 3, 4, 9}, Result::kUnexpectedSize},
        DecodeCase{
            "ValueTooLongForItsParam", {1, 2, 3, 4, 9, 3, 0xA1, 0xA2, 0xA3}, Result::kInvalidParameter}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) { return param_info.param.name; });

TEST_F(FunctionCallHandlerTest, AnswerForAnotherFunctionIsIgnored) {
    const std::unique_ptr<CuecpFunction> function = GetFunction();
    peer_.SetScript(Device([](const PeerFrame& request) {
        std::vector<uint8_t> answer = ScriptedPeer::MakerAnswer(request, {1, 2, 3, 4, 9, 0});
        // The function code becomes 0x34 instead of 0x33 while the rest would decode, so the code
        // alone decides that the answer does not belong to this call.
        ++answer[Uecp::kMakerOffsetFunction];
        return answer;
    }));
    // The handler goes on waiting after the foreign answer, so the read time-out runs out in full;
    // the short one keeps the test quick.
    Open(kShortMs);
    EXPECT_EQ(handler_.Execute(function.get()), Result::kReadTimeout);
    EXPECT_EQ(function->GetRetParams().GetAt(0)->GetLong(), 0U);
}

TEST_F(FunctionCallHandlerTest, BodyOverOneMessageIsRefusedAndNeverSent) {
    CuecpFunction too_long(0x34, FunctionType::Set);
    // Minimum and maximum are equal, which fixes the size of the blob without setting any bytes.
    // This one is a single byte over the limit, the next one exactly on it.
    too_long.AddOutParamOfType("blob", CUECP::ParamType::Binary, std::nullopt,
                               CUECP::MessageHandler::kMaxBodyBytes + 1,
                               CUECP::MessageHandler::kMaxBodyBytes + 1);
    CuecpFunction longest(0x34, FunctionType::Set);
    longest.AddOutParamOfType("blob", CUECP::ParamType::Binary, std::nullopt,
                              CUECP::MessageHandler::kMaxBodyBytes, CUECP::MessageHandler::kMaxBodyBytes);
    Open();
    EXPECT_EQ(handler_.Execute(&too_long), Result::kInvalidParameter);
    EXPECT_EQ(too_long.GetLastResult(), Result::kInvalidParameter);
    EXPECT_EQ(handler_.Execute(&longest), Result::kOk);

    // The refused call used no sequence number: the first frame on the wire is the second call.
    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].sequence, 0);
    // The longest body together with the seven header bytes fills a message completely, so the
    // limit cannot be raised without passing kMaxLength.
    EXPECT_EQ(frames[0].message.size(), static_cast<size_t>(UECPMessage::kMaxLength));
}

TEST_F(FunctionCallHandlerTest, IdentificationQueryPrecedesOnlyTheFirstDeviceSpecificCall) {
    const std::unique_ptr<CuecpFunction> function = GetFunction(true);
    peer_.SetScript(Device(TypedDevice({1, 2, 3, 4, 9, 0})));
    Open();
    // This one call sends two frames: the query, then the function itself with the type just
    // learned. The second call finds the type known and sends one.
    EXPECT_EQ(handler_.Execute(function.get()), Result::kOk);
    EXPECT_EQ(handler_.GetDeviceType(), kDeviceType);
    EXPECT_EQ(handler_.Execute(function.get()), Result::kOk);

    // Close forgets the type, so the next connection asks again.
    handler_.Close(false);
    EXPECT_EQ(handler_.GetDeviceType(), 0);
    ASSERT_EQ(handler_.Open(), Result::kOk);
    EXPECT_EQ(handler_.Execute(function.get()), Result::kOk);

    // The query itself goes out with 0x4B 0x4B, as no type is known yet. The calls carry the type
    // as 0x34 0x12 and a 1 in the byte that marks them as device-specific.
    const std::vector<uint8_t> query = {0x2D, 0x05, 0x4B, 0x4B, 0x01, 0x00, 0x00};
    const std::vector<uint8_t> call = {0x2D, 0x06, 0x34, 0x12, 0x01, 0x01, 0x33, 0x07};
    const std::vector<PeerFrame> frames = FramesAfterClose(2);
    ASSERT_EQ(frames.size(), 5U);
    EXPECT_EQ(frames[0].message, query);
    EXPECT_EQ(frames[1].message, call);
    EXPECT_EQ(frames[2].message, call);
    EXPECT_EQ(frames[3].message, query);
    EXPECT_EQ(frames[4].message, call);
    // The sequence number starts again at 0 on the new connection, and the query is the frame that
    // takes it.
    EXPECT_EQ(frames[3].sequence, 0);
}

TEST_F(FunctionCallHandlerTest, IdentificationAnswerOfAnotherLengthEndsTheCall) {
    const std::unique_ptr<CuecpFunction> function = GetFunction(true);
    // One byte short, 35 instead of 36, is enough to reject the answer. No type is stored and the
    // function itself is not sent, so the query stays the only frame.
    peer_.SetScript(
        Device([](const PeerFrame& request) { return Identity(request, kIdentityResultBytes - 1); }));
    Open();
    EXPECT_EQ(handler_.Execute(function.get()), Result::kUnexpectedSize);
    EXPECT_EQ(handler_.GetDeviceType(), 0);
    EXPECT_EQ(FramesAfterClose().size(), 1U);
}

TEST_F(FunctionCallHandlerTest, DeviceSpecificCallNeedsAnOpenTransport) {
    const std::unique_ptr<CuecpFunction> function = GetFunction(true);
    // Open is left out on purpose: the missing connection must be reported at once, by the call
    // and by the type query on its own.
    EXPECT_EQ(handler_.Execute(function.get()), Result::kDeviceNotOpen);
    EXPECT_EQ(handler_.EnsureDeviceType(0), Result::kDeviceNotOpen);
}

TEST_F(FunctionCallHandlerTest, UnusableFunctionsAreRefused) {
    // The connection is open, so a refusal here can only come from the function itself. The empty
    // frame list at the end shows that none of them reached the wire.
    Open();
    EXPECT_EQ(handler_.Execute(nullptr), Result::kInvalidParameter);
    CuecpFunction no_code(CuecpFunction::kInvalidMec, FunctionType::Set);
    EXPECT_EQ(handler_.Execute(&no_code), Result::kInvalidParameter);
    EXPECT_EQ(no_code.GetLastResult(), Result::kInvalidParameter);
    CuecpFunction no_kind(0x30, FunctionType::Unknown);
    EXPECT_EQ(handler_.Execute(&no_kind), Result::kInvalidParameter);
    EXPECT_TRUE(FramesAfterClose().empty());
}

struct SerialCase {
    std::string name;
    std::vector<uint8_t> result;
    std::string expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const SerialCase& param, std::ostream* out) {
    *out << param.name;
}

class SerialNumberTest : public FunctionCallHandlerTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialNumberTest, ReadsTheTextUpToTheFirstZero) {
    peer_.SetScript(Device(TypedDevice(GetParam().result)));
    Open();
    // The old text must be replaced completely, not appended to.
    std::string text = "old";
    EXPECT_EQ(handler_.ReadSerialNumber(text, 0x0009), Result::kOk);
    EXPECT_EQ(text, GetParam().expected);
    const std::vector<PeerFrame> frames = FramesAfterClose();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].address, 0x0009);
    // Reading the serial number is not a device-specific call: no identification query comes
    // before it, and the single frame has no body.
    EXPECT_EQ(frames[0].message, (std::vector<uint8_t>{0x2D, 0x05, 0x4B, 0x4B, 0x01, 0x00, 82}));
}

// The first case uses all ten bytes and has no zero at the end, so the length must bound the text.
// In the second the x behind the zero must not appear.
INSTANTIATE_TEST_SUITE_P(
    Answers, SerialNumberTest,
    ::testing::Values(
        SerialCase{"TenCharacters", {'Q', 'D', 'M', '0', '5', '-', '1', '2', '3', '4'}, "QDM05-1234"},
        SerialCase{"CutAtZero", {'A', 'B', '1', 0, 'x', 0, 0, 0, 0, 0}, "AB1"}),
    [](const ::testing::TestParamInfo<SerialCase>& param_info) { return param_info.param.name; });

TEST_F(FunctionCallHandlerTest, SerialNumberLongerThanTenBytesLeavesTheTextAlone) {
    // Eleven bytes, one more than a serial number may have. None of them is a zero, and the error
    // must leave the caller's string untouched.
    peer_.SetScript(Device(TypedDevice(std::vector<uint8_t>(11, 'S'))));
    Open();
    std::string text = "old";
    EXPECT_EQ(handler_.ReadSerialNumber(text, 0), Result::kUnexpectedSize);
    EXPECT_EQ(text, "old");
}

}  // namespace
