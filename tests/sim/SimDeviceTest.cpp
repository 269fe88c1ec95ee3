/*
 * Checks the simulated device at frame level: acknowledgements and answers, refusals, firmware
 * upload and flashing, reboot, injected faults and the freedoms a device has in filling its
 * answers. A test sets options_, sends requests through the fixture and then looks at the returned
 * frames, the device's status or the journal. Time stands still unless a test moves now_ms_, so
 * durations can be checked to the millisecond; after moving it, most tests call Tick() to let the
 * device act on the new time. Frame numbers come from sequence_, which a test sets itself where
 * the number in a reply matters.
 */
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalog/FunctionCatalog.h"
#include "sim/DeviceDefaults.h"
#include "tests/sim/SimDeviceFixture.h"
#include "tests/sim/SimTestPeer.h"
#include "tests/support/TempFolder.h"
#include "uecp/core/BigEndian.h"

namespace sim {
namespace {

using CUECP::CuecpFunction;
using CUECP::FunctionType;
using simtest::FrameOf;
using simtest::ParseAll;
using simtest::RequestMessage;

// Counted per connection: the first ones are hung up on, and from the swap's connection on
// another unit answers.
TEST_F(SimDeviceTest, ConnectionFaultsCountConnections) {
    options_.faults.drop_connections = 1;
    // The connection that is hung up on counts too: a is the first, b the second, so the swap set
    // for 3 shows from c on and stays for d.
    options_.faults.swap = SwapFault{3, "005.000777", 1542};
    EXPECT_FALSE(Device().AcceptConnection("tcp", "a"));
    EXPECT_TRUE(Device().AcceptConnection("tcp", "b"));
    EXPECT_EQ(Device().SerialNo(), "005.000001");
    EXPECT_TRUE(Device().AcceptConnection("tcp", "c"));
    EXPECT_EQ(Device().SerialNo(), "005.000777");
    EXPECT_TRUE(Device().AcceptConnection("tcp", "d"));
    EXPECT_EQ(Device().SerialNo(), "005.000777");
}

TEST_F(SimDeviceTest, GetIsAcknowledgedThenAnsweredWithTheRequestHeader) {
    auto read = simtest::DataRead(simtest::kItemSerialNo, 31);
    // A number other than the fixture's starting 0, so that the check on the acknowledgement's
    // sequence proves it was taken from the request.
    sequence_ = 7;
    const auto frames = ParseAll(SendNext(*read));
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(std::vector<uint8_t>(frames[0]->Data(), frames[0]->Data() + frames[0]->Size()),
              (std::vector<uint8_t>{Uecp::kMecAck, 0}));
    EXPECT_EQ(frames[0]->sequence, 7);
    const FrameData& answer = *frames[1];
    ASSERT_GE(answer.Size(), Uecp::kMakerHeaderLength);
    // The second header byte counts what follows it, hence the element's size less the two bytes
    // up to and including it.
    EXPECT_EQ(std::vector<uint8_t>(answer.Data(), answer.Data() + Uecp::kMakerHeaderLength),
              (std::vector<uint8_t>{Uecp::kMecMakerSpecific, static_cast<uint8_t>(answer.Size() - 2), 0x4B,
                                    0x4B, 1, 0, CUECP::FunctionCode::kZelData}));
    ASSERT_EQ(simtest::DecodeAnswer(*read, answer), Result::kOk);
    const CUECP::CuecpParam* data = CuecpFunction::FindParam("data", read->GetRetParams());
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(data->GetData()), static_cast<size_t>(data->GetSize())),
        "005.000001");
    // The read allows 31 bytes but the serial number has ten characters; the length field gives
    // what was really sent.
    EXPECT_EQ(CuecpFunction::FindParam("length", read->GetRetParams())->GetByte(), 10);
}

TEST_F(SimDeviceTest, SetIsOnlyAcknowledged) {
    // With no second frame there is nothing to decode, which is why Call looks for an answer just
    // when more than one frame came back.
    const auto frames = ParseAll(SendNext(*simtest::DataWrite(simtest::kItemFwStart, {})));
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0]->Data()[0], Uecp::kMecAck);
    EXPECT_EQ(frames[0]->Data()[1], 0);
}

TEST_F(SimDeviceTest, BadCrcGetsNoAcknowledgementButTheWildcardIsAccepted) {
    auto read = simtest::DataRead(simtest::kItemSerialNo, 31);
    // Frame keeps sequence_ unchanged, so the damaged and the wildcard frame differ in their check
    // bytes and not in their number. The damaged one gets no reply at all, not even a refusal, and
    // leaves its trace in the journal instead.
    const std::vector<uint8_t> bad = simtest::WithCrc(Frame(*read), CrcRewrite::kDamaged);
    EXPECT_TRUE(Device().HandleFrame(bad.data(), static_cast<int32_t>(bad.size())).frames.empty());
    EXPECT_EQ(journal_.Events("crc_error").size(), 1U);
    const std::vector<uint8_t> wildcard = simtest::WithCrc(Frame(*read), CrcRewrite::kWildcard);
    EXPECT_EQ(Device().HandleFrame(wildcard.data(), static_cast<int32_t>(wildcard.size())).frames.size(), 2U);
}

TEST_F(SimDeviceTest, IdentificationAnswerCarriesTheOwnTypeLowByteFirst) {
    // Two different bytes make the order visible: 0x34 has to come before 0x12 in the raw answer,
    // while decoding must give 0x1234 again. A value such as 0x1111 would hide a swap.
    options_.device_type = 0x1234;
    auto info = CUECP::CreateFunction(CUECP::FunctionCode::kCommonInfo, FunctionType::Get);
    const auto frames = ParseAll(SendNext(*info));
    ASSERT_EQ(frames.size(), 2U);
    ASSERT_EQ(frames[1]->Size(), 43);
    EXPECT_EQ(frames[1]->Data()[2], 0x34);
    EXPECT_EQ(frames[1]->Data()[3], 0x12);
    ASSERT_EQ(simtest::DecodeAnswer(*info, *frames[1]), Result::kOk);
    EXPECT_EQ(CuecpFunction::FindParam("device_type", info->GetRetParams())->GetWord(), 0x1234);
    EXPECT_EQ(CuecpFunction::FindParam("s/n", info->GetRetParams())->GetText(false), "005.000001");

    // A device-specific request must name this type; another type is refused.
    auto serial = CUECP::CreateFunction(CUECP::FunctionCode::kSerialNo, FunctionType::Get);
    // Put together by hand because SendNext has no way to pass a device type or the
    // device-specific addressing. The frame numbers 1 and 2 are therefore given directly and
    // sequence_ is not touched.
    std::vector<uint8_t> frame =
        FrameOf(RequestMessage(*serial, 0x1234, simtest::Addressing::kDeviceSpecific), 1);
    auto answered = ParseAll(Device().HandleFrame(frame.data(), static_cast<int32_t>(frame.size())));
    ASSERT_EQ(answered.size(), 2U);
    EXPECT_EQ(answered[1]->Data()[5], 1);
    frame = FrameOf(RequestMessage(*serial, 0x4321, simtest::Addressing::kDeviceSpecific), 2);
    answered = ParseAll(Device().HandleFrame(frame.data(), static_cast<int32_t>(frame.size())));
    // A refusal is one acknowledgement frame with a code other than 0, and no answer follows it.
    ASSERT_EQ(answered.size(), 1U);
    EXPECT_EQ(answered[0]->Data()[1], AckCode::kNotAcceptable);
}

TEST_F(SimDeviceTest, CatalogSetStoresWhatGetReturnsPerKey) {
    // Takes the key as its raw byte, counted from 0, whereas the option's text counts from 1: what
    // is stored under "#2" is read back with index 1.
    auto get_ip = [&](uint8_t index) {
        auto get = CUECP::CreateFunction(16, FunctionType::Get);
        get->GetOutParams().GetAt(0)->SetByte(index);
        EXPECT_EQ(Call(*get), 0);
        return CuecpFunction::FindParam("value", get->GetRetParams())->GetText(false);
    };
    auto set = CUECP::CreateFunction(16, FunctionType::Set);
    ASSERT_EQ(set->GetOutParams().GetAt(0)->SetText("#2"), CUECP::ParamResult::Ok);
    ASSERT_EQ(set->GetOutParams().GetAt(1)->SetText("10.1.2.3"), CUECP::ParamResult::Ok);
    EXPECT_EQ(Call(*set), 0);
    EXPECT_EQ(get_ip(1), "10.1.2.3");
    // The other key still has its default, so the value was stored under its key and not for the
    // function as a whole.
    EXPECT_EQ(get_ip(0), "0.0.0.0");

    auto address = CUECP::CreateFunction(1, FunctionType::Get);
    EXPECT_EQ(Call(*address), 0);
    EXPECT_EQ(address->GetRetParams().GetAt(0)->GetText(false), "192.168.0.100");

    // Function 88 puts the stored values back to their defaults, which the next read of the key
    // written above shows.
    auto defaults = CUECP::CreateFunction(88, FunctionType::Set);
    EXPECT_EQ(Call(*defaults), 0);
    EXPECT_EQ(get_ip(1), "0.0.0.0");
}

TEST_F(SimDeviceTest, EveryCatalogFunctionIsServed) {
    // The counter is wider than the code it stands for: a uint8_t would wrap from 255 to 0 and the
    // loop would not end.
    for (int32_t code = 0; code < 256; ++code) {
        for (FunctionType type : {FunctionType::Set, FunctionType::Get}) {
            auto function = CUECP::CreateFunction(static_cast<uint8_t>(code), type);
            // CreateFunction gives null for a code and direction the catalog does not have. 93 as
            // a Set reboots the device, and the calls after it would then get -1 from a device
            // that is offline.
            if (!function || code == 93 || code == 96 || code == CUECP::FunctionCode::kZelPostMessage ||
                code == CUECP::FunctionCode::kZelData) {
                continue;
            }
            // Choices start at their first option, as an operator would pick one.
            for (int32_t i = 0; i < function->GetOutParams().Count(); ++i) {
                CUECP::CuecpParam* param = function->GetOutParams().GetAt(i);
                if (param->GetOptions().Count() > 0) {
                    // The option's own value goes in, not its position in the list, as the two
                    // need not be the same.
                    param->SetByte(param->GetOptions().GetAt(0)->GetValue());
                }
            }
            EXPECT_EQ(Call(*function), 0) << function->GetName();
        }
    }
}

TEST_F(SimDeviceTest, RefusalsCarryTheirAcknowledgementCode) {
    // Made directly, since CreateFunction can return null for a code that is not in the catalog,
    // and a request is needed here to be refused.
    auto unknown = std::make_unique<CuecpFunction>(6, FunctionType::Set);
    EXPECT_EQ(Call(*unknown), AckCode::kUnknownMessage);
    auto get_only_as_get = CUECP::CreateFunction(93, FunctionType::Set);
    // Built as a Set, which the catalog has, and then turned into a Get. The code is known but not
    // in this direction, and the device reports that as an unknown message too.
    get_only_as_get->Reset(93, FunctionType::Get);
    EXPECT_EQ(Call(*get_only_as_get), AckCode::kUnknownMessage);
    auto bad_option = CUECP::CreateFunction(16, FunctionType::Get);
    // Written as a raw byte so that a value outside the options reaches the device, whose own
    // range check is what is tested.
    const uint8_t five = 5;
    bad_option->GetOutParams().GetAt(0)->SetBytes(&five, 1);
    EXPECT_EQ(Call(*bad_option), AckCode::kParameterOutOfRange);
    EXPECT_EQ(Call(*simtest::DataRead(12345, 4)), AckCode::kParameterOutOfRange);
    EXPECT_EQ(Call(*simtest::DataWrite(simtest::kItemSerialNo, {1, 2})), AckCode::kParameterOutOfRange);

    // A body one byte short of its fixed parameters.
    std::vector<uint8_t> message = RequestMessage(*simtest::DataRead(simtest::kItemSerialNo, 31));
    // Dropping a byte and lowering the element's length byte together keeps the element consistent
    // in itself. FrameOf then frames the shortened message, so the missing parameter byte is what
    // the device objects to, not the framing.
    message.pop_back();
    --message[1];
    const std::vector<uint8_t> frame = FrameOf(message, 0);
    const auto frames = ParseAll(Device().HandleFrame(frame.data(), static_cast<int32_t>(frame.size())));
    ASSERT_EQ(frames.size(), 1U);
    // A refusal has a third byte after the code, where a plain acknowledgement ends after two.
    EXPECT_EQ(std::vector<uint8_t>(frames[0]->Data(), frames[0]->Data() + frames[0]->Size()),
              (std::vector<uint8_t>{Uecp::kMecAck, AckCode::kElementLength, 0}));
}

TEST_F(SimDeviceTest, OneFrameWithTwoElementsGetsTwoAcknowledgementGroupsAndBothAnswers) {
    std::vector<uint8_t> message = RequestMessage(*simtest::DataRead(simtest::kItemSerialNo, 31));
    const std::vector<uint8_t> second = RequestMessage(*simtest::DataRead(simtest::kItemFwStatus, 28));
    // The elements simply follow one another in the message; each brings its own length, so the
    // device can tell where the second starts.
    message.insert(message.end(), second.begin(), second.end());
    const std::vector<uint8_t> frame = FrameOf(message, 3);
    const auto frames = ParseAll(Device().HandleFrame(frame.data(), static_cast<int32_t>(frame.size())));
    ASSERT_EQ(frames.size(), 3U);
    // Both acknowledgements share the first frame as two groups of two bytes, in the order of the
    // elements. The answers then come in a frame each.
    EXPECT_EQ(std::vector<uint8_t>(frames[0]->Data(), frames[0]->Data() + frames[0]->Size()),
              (std::vector<uint8_t>{Uecp::kMecAck, 0, Uecp::kMecAck, 0}));
    EXPECT_EQ(frames[1]->Data()[Uecp::kMakerOffsetAnswerFlag], 1);
    // Seven header bytes, 13 bytes of fields ahead of the data and the 28-byte status record make
    // 48.
    EXPECT_EQ(frames[2]->Size(), Uecp::kMakerHeaderLength + 13 + kStatusRecordBytes);
}

TEST_F(SimDeviceTest, FlashingAdvancesWithTheClockAndWritesTheImage) {
    const testsupport::TempFolder folder("sim_device_out");
    const std::filesystem::path& dir = folder.Path();
    options_.out_dir = dir.string();
    options_.flash_ms = 2000;
    std::vector<uint8_t> image(1000);
    for (size_t i = 0; i < image.size(); ++i) {
        // The product wraps at 256, so the chunks start with 0, 148, 40, 188 and 80. A chunk
        // stored at the wrong offset would therefore show in the comparison at the end.
        image[i] = static_cast<uint8_t>(i * 7);
    }
    // The upload names the image 4, while FlashedImage below takes 2 for the same one: the two
    // calls number images differently.
    Upload(4, 0x00400000, image);
    EXPECT_EQ(ReadStatus().state, FwState::kFlashing);
    now_ms_ += 1000;
    const DeviceStatusRecord half = ReadStatus();
    EXPECT_EQ(half.state, FwState::kFlashing);
    // Half of the 2000 ms has gone by, which for this image of 1000 bytes gives 500.
    EXPECT_EQ(half.flash_progress, 500U);
    // Until flashing has completed there is no image to hand out, although all of its bytes have
    // arrived.
    EXPECT_FALSE(Device().FlashedImage(2).has_value());
    now_ms_ += 1000;
    // The clock now stands exactly at the end of the flash time. Tick() lets the device finish
    // before the status, the stored image and the file are looked at.
    Device().Tick();
    EXPECT_EQ(ReadStatus().state, FwState::kCompleted);
    EXPECT_EQ(Device().FlashedImage(2), image);

    std::ifstream file(dir / "device0-DSP.bin", std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(written, image);
    const auto states = journal_.Events("state");
    ASSERT_EQ(states.size(), 4U);
    EXPECT_EQ(states.back().Text("to"), "completed");
    // The fixture's clock starts at 1000 and stands at 3000 here, so the journal's time is counted
    // from the start and is not the raw clock value.
    EXPECT_EQ(states.back().ms, 2000U + 0U);
}

TEST_F(SimDeviceTest, RebootMessageAcknowledgesThenGoesQuietForTheRebootTime) {
    DeviceResponse response = SendNext(*simtest::PostMessage(simtest::kMessageReboot));
    ASSERT_EQ(response.frames.size(), 1U);
    EXPECT_TRUE(response.reboot);
    EXPECT_FALSE(Device().IsOnline());
    // Offline means silence: a valid request gets neither an acknowledgement nor a refusal.
    EXPECT_TRUE(SendNext(*simtest::DataRead(simtest::kItemSerialNo, 31)).frames.empty());
    // Tests both sides of the limit: after 499 ms the device is still away, and the one further
    // millisecond that makes 500 brings it back.
    now_ms_ += 499;
    Device().Tick();
    EXPECT_FALSE(Device().IsOnline());
    now_ms_ += 1;
    Device().Tick();
    EXPECT_TRUE(Device().IsOnline());
    EXPECT_EQ(Device().RebootCount(), 1);
    EXPECT_EQ(journal_.Events("online").size(), 1U);
    EXPECT_EQ(SendNext(*simtest::DataRead(simtest::kItemSerialNo, 31)).frames.size(), 2U);

    // Other messages are only acknowledged; the restart functions reboot as well.
    EXPECT_FALSE(SendNext(*simtest::PostMessage(100)).reboot);
    // Kept to the end because it takes the device offline again, and a request sent after it would
    // go unanswered.
    EXPECT_TRUE(SendNext(*CUECP::CreateFunction(93, FunctionType::Set)).reboot);
}

TEST_F(SimDeviceTest, RebootForgetsAnUnfinishedTransfer) {
    ASSERT_EQ(Call(*simtest::DataWrite(simtest::kItemFwStart, {})), 0);
    const std::vector<uint8_t> image(300, 0xAB);
    // The first chunk carries 204 of the 300 bytes, so 96 are still missing when the reboot comes.
    ASSERT_EQ(
        Call(*simtest::DataWrite(simtest::kItemFwImage, simtest::ChunkItem(2, 300, 0, 0x00100000, image))),
        0);
    SendNext(*simtest::PostMessage(simtest::kMessageReboot));
    now_ms_ += options_.reboot_ms;
    Device().Tick();
    // Status() is asked directly, so the state is seen as the boot left it, without another
    // request in between.
    EXPECT_EQ(Device().Status().state, FwState::kWaiting);
    EXPECT_EQ(Device().Status().received_size, 0U);
}

// The version function's value for one image ("ARM", "DSP"...).
TEST_F(SimDeviceTest, AFlashedImageReportsItsVersionOneHigherFromTheNextBootOn) {
    // With no flash time a single Tick() completes the upload, and the clock has to move just for
    // the reboot.
    options_.flash_ms = 0;
    const uint32_t before = sim::DefaultFirmwareVersions().at("DSP");
    for (int flashes = 0; flashes < 2; ++flashes) {  // twice before a boot still counts once
        Upload(4, 0x00400000, std::vector<uint8_t>(300, 0x5A));
        Device().Tick();
        ASSERT_EQ(ReadStatus().state, FwState::kCompleted);
    }
    EXPECT_EQ(VersionOf("DSP"), before) << "the old image runs until the reboot";
    SendNext(*simtest::PostMessage(simtest::kMessageReboot));
    now_ms_ += options_.reboot_ms;
    Device().Tick();
    EXPECT_EQ(VersionOf("DSP"), before + 1);
    // The other image was not uploaded, so the same boot must leave its version alone.
    EXPECT_EQ(VersionOf("ARM"), sim::DefaultFirmwareVersions().at("ARM"));
}

TEST_F(SimDeviceTest, NeverBackFaultKeepsARebootingDeviceOffline) {
    options_.faults.never_back = true;
    SendNext(*simtest::PostMessage(simtest::kMessageReboot));
    // A whole day, against a reboot time of 500 ms, so waiting longer cannot be what is missing.
    now_ms_ += 1000U * 3600U * 24U;
    Device().Tick();
    EXPECT_FALSE(Device().IsOnline());
    EXPECT_TRUE(SendNext(*simtest::DataRead(simtest::kItemSerialNo, 31)).frames.empty());
}

TEST_F(SimDeviceTest, NackFaultRefusesItsItemCountTimes) {
    // The fields are the item, the code to refuse it with and how many times to do so.
    options_.faults.nacks.push_back({simtest::kItemFwStart, 5, 2});
    auto start = simtest::DataWrite(simtest::kItemFwStart, {});
    sequence_ = 9;
    const auto frames = ParseAll(SendNext(*start));
    ASSERT_EQ(frames.size(), 1U);
    // The third byte is the number of the refused frame, which is why sequence_ was set to 9.
    EXPECT_EQ(std::vector<uint8_t>(frames[0]->Data(), frames[0]->Data() + frames[0]->Size()),
              (std::vector<uint8_t>{Uecp::kMecAck, 5, 9}));
    // A request for another item goes through and does not use up a refusal: the second start is
    // still refused with 5 and the third is accepted.
    EXPECT_EQ(Call(*simtest::DataRead(simtest::kItemSerialNo, 31)), 0);
    EXPECT_EQ(Call(*start), 5);
    EXPECT_EQ(Call(*start), 0);
}

TEST_F(SimDeviceTest, FrameFaultsShapeWhatIsSent) {
    // The two counters run separately: drop_every counts requests and corrupt_crc_every counts
    // frames sent. Requests 1 and 2 send frames 1 to 4, request 3 is dropped and sends none, and
    // request 4 sends frames 5 and 6, both short of the next damaged one.
    options_.faults.drop_every = 3;
    options_.faults.answer_before_ack = true;
    options_.faults.corrupt_crc_every = 4;
    options_.faults.ack_delay_ms = 250;
    auto read = simtest::DataRead(simtest::kItemSerialNo, 31);

    DeviceResponse first = SendNext(*read);
    ASSERT_EQ(first.frames.size(), 2U);
    auto frames = ParseAll(first);
    EXPECT_EQ(frames[0]->Data()[0], Uecp::kMecMakerSpecific);
    EXPECT_EQ(first.frames[0].delay_ms, 0);
    EXPECT_EQ(frames[1]->Data()[0], Uecp::kMecAck);
    // The delay belongs to the acknowledgement alone and is handed back as a number with the
    // frame. The device does not wait itself, so the fixture's clock need not move.
    EXPECT_EQ(first.frames[1].delay_ms, 250);
    EXPECT_TRUE(frames[0]->crc_ok && frames[1]->crc_ok);

    frames = ParseAll(SendNext(*read));  // outgoing frames 3 and 4: the fourth is damaged
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_TRUE(frames[0]->crc_ok);
    EXPECT_FALSE(frames[1]->crc_ok);

    EXPECT_TRUE(SendNext(*read).frames.empty());  // the third request is dropped
    EXPECT_EQ(SendNext(*read).frames.size(), 2U);
}

TEST_F(SimDeviceTest, DisconnectFaultClosesOnceAfterItsChunk) {
    options_.faults.disconnect_after_chunks = 2;
    ASSERT_EQ(Call(*simtest::DataWrite(simtest::kItemFwStart, {})), 0);
    const std::vector<uint8_t> image(1000, 0x11);
    std::vector<bool> closes;
    for (uint32_t offset = 0; offset < 1000; offset += 204) {
        // The device reports the wish to close in its response and leaves the closing to its
        // caller. That lets the test go on sending and see that the later chunks do not ask for it
        // again.
        closes.push_back(SendNext(*simtest::DataWrite(simtest::kItemFwImage,
                                                      simtest::ChunkItem(2, 1000, offset, 0x00100000, image)))
                             .close_connection);
    }
    EXPECT_EQ(closes, (std::vector<bool>{false, true, false, false, false}));
}

TEST_F(SimDeviceTest, StaleAckFaultLosesTheLastChunkAndRepeatsThePreviousAcknowledgement) {
    options_.faults.stale_last_ack = true;
    ASSERT_EQ(Call(*simtest::DataWrite(simtest::kItemFwStart, {})), 0);
    const std::vector<uint8_t> image(1000, 0x11);
    std::vector<uint8_t> counters;
    std::vector<uint8_t> sent;
    for (uint32_t offset = 0; offset < 1000; offset += 204) {
        // Has to be noted before SendNext, which moves sequence_ on. The start took 0, so the
        // chunks go out as 1 to 5 and the acknowledgements come back as 1, 2, 3, 4, 4.
        sent.push_back(sequence_);
        const auto frames = ParseAll(SendNext(*simtest::DataWrite(
            simtest::kItemFwImage, simtest::ChunkItem(2, 1000, offset, 0x00100000, image))));
        // The sender does get a well-formed acknowledgement, and its number is the one sign that
        // it belongs to an earlier frame.
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames[0]->Data()[0], Uecp::kMecAck);
        counters.push_back(frames[0]->sequence);
    }
    // The last chunk gets the fourth chunk's acknowledgement again, and is not there.
    EXPECT_EQ(counters, (std::vector<uint8_t>{sent[0], sent[1], sent[2], sent[3], sent[3]}));
    // Four chunks of 204 bytes make 816; the 184 bytes of the last one are not counted, so the
    // transfer stays open.
    EXPECT_EQ(Device().Status().received_size, 816U);
    EXPECT_EQ(Device().Status().state, FwState::kReceiving);

    // Once per transfer: sent again, the last chunk arrives and gets its own acknowledgement.
    const uint8_t again = sequence_;
    const auto frames = ParseAll(SendNext(
        *simtest::DataWrite(simtest::kItemFwImage, simtest::ChunkItem(2, 1000, 816, 0x00100000, image))));
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0]->sequence, again);
    EXPECT_EQ(Device().Status().received_size, 1000U);
}

TEST_F(SimDeviceTest, OtherItemFaultAnswersTheStatusReadWithTheSerialNumber) {
    options_.faults.answer_other_item = true;
    auto status = simtest::DataRead(simtest::kItemFwStatus, 28);
    // The request still succeeds and decodes, so a caller that checks nothing but the code would
    // take the serial number for a status record. The data_id in the answer is what gives it away.
    ASSERT_EQ(Call(*status), 0);
    const CUECP::ParamList& answer = status->GetRetParams();
    EXPECT_EQ(CuecpFunction::FindParam("data_id", answer)->GetLong(), simtest::kItemSerialNo);
    const CUECP::CuecpParam* data = CuecpFunction::FindParam("data", answer);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(data->GetData()), static_cast<size_t>(data->GetSize())),
        "005.000001");
    // Other items are answered as they are.
    auto serial = simtest::DataRead(simtest::kItemSerialNo, 31);
    ASSERT_EQ(Call(*serial), 0);
    EXPECT_EQ(CuecpFunction::FindParam("data_id", serial->GetRetParams())->GetLong(), simtest::kItemSerialNo);
}

TEST_F(SimDeviceTest, OwnFrameCounterNumbersEveryFrameItSendsAndWrapsToOne) {
    // The device numbers its frames itself from 254 on, instead of repeating the 7 and 8 of the
    // two requests. After 255 comes 1, so 0 is left out.
    options_.freedoms.own_sequence_start = 254;
    sequence_ = 7;
    std::vector<uint8_t> sent;
    for (int i = 0; i < 2; ++i) {
        for (const auto& frame : ParseAll(SendNext(*simtest::DataRead(simtest::kItemSerialNo, 31)))) {
            sent.push_back(frame->sequence);
        }
    }
    // Acknowledgement and answer of each read, whatever the requests carried.
    EXPECT_EQ(sent, (std::vector<uint8_t>{254, 255, 1, 2}));
}

TEST_F(SimDeviceTest, FreeFieldsFreedomsFillWhatTheUpdaterDoesNotInterpret) {
    options_.freedoms.fill_free_words = true;
    options_.freedoms.echoed_fields = EchoedFields::kZero;
    auto status = simtest::DataRead(simtest::kItemFwStatus, 28);
    ASSERT_EQ(Call(*status), 0);
    const CUECP::ParamList& answer = status->GetRetParams();
    // These fields normally repeat the request. Call has already accepted the answer, so zeros in
    // them must not keep it from being decoded.
    for (const char* echoed : {"address", "data_id", "offset"}) {
        EXPECT_EQ(CuecpFunction::FindParam(echoed, answer)->GetLong(), 0U) << echoed;
    }
    const CUECP::CuecpParam* data = CuecpFunction::FindParam("data", answer);
    ASSERT_EQ(data->GetSize(), kStatusRecordBytes);
    // With nothing uploaded these words have no image to describe, so what stands in them comes
    // from fill_free_words.
    EXPECT_NE(Uecp::LoadBe32(data->GetData()), 0U);                // no image yet, yet a first word
    EXPECT_EQ(Uecp::LoadBe32(data->GetData() + 12), 0xFFFFFFFFU);  // and a fourth
}

TEST_F(SimDeviceTest, OwnEchoedFieldsNameNeitherTheItemNorTheOffsetAsked) {
    options_.freedoms.echoed_fields = EchoedFields::kOwn;
    auto serial = simtest::DataRead(simtest::kItemSerialNo, 31);
    ASSERT_EQ(Call(*serial), 0);
    const CUECP::ParamList& answer = serial->GetRetParams();
    // Neither the requested item nor zero, which sets this freedom apart from kZero in the test
    // above.
    EXPECT_NE(CuecpFunction::FindParam("data_id", answer)->GetLong(), simtest::kItemSerialNo);
    EXPECT_NE(CuecpFunction::FindParam("data_id", answer)->GetLong(), 0U);
    EXPECT_NE(CuecpFunction::FindParam("offset", answer)->GetLong(), 0U);
    // The length is not one of the freely filled fields: it still has to match the data, or the
    // answer could not be read.
    EXPECT_EQ(CuecpFunction::FindParam("length", answer)->GetByte(), 10U);  // "005.000001"
}

TEST_F(SimDeviceTest, FaultsCanBeChangedWhileRunning) {
    EXPECT_EQ(Call(*simtest::DataWrite(simtest::kItemFwStart, {})), 0);
    // Takes the present set, adds to it and hands it back whole, so faults already in force would
    // be kept. The start accepted just before shows that the later 7 comes from the added fault.
    FaultOptions faults = Device().Faults();
    faults.nacks.push_back({simtest::kItemFwStart, 7, 1});
    Device().SetFaults(faults);
    EXPECT_EQ(Device().Faults().nacks.size(), 1U);
    EXPECT_EQ(Call(*simtest::DataWrite(simtest::kItemFwStart, {})), 7);
}

TEST_F(SimDeviceTest, JournalNamesEveryRequestWithItsSequence) {
    Upload(2, 0x00100000, std::vector<uint8_t>(1000, 0x5A));
    std::vector<int64_t> offsets;
    std::vector<int64_t> sequences;
    for (const JournalEntry& entry : journal_.Events("request")) {
        // An entry without the field turns into -1, which then shows up in the comparison instead
        // of being passed over.
        sequences.push_back(entry.Number("seq").value_or(-1));
        if (entry.Number("data_id") == simtest::kItemFwImage) {
            offsets.push_back(entry.Number("image_offset").value_or(-1));
        }
    }
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 204, 408, 612, 816}));
    // Start takes 0, the five chunks 1 to 5 and finish 6; the acknowledgements counted below match
    // these seven.
    EXPECT_EQ(sequences, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(journal_.Events("ack").size(), 7U);
}

}  // namespace
}  // namespace sim
