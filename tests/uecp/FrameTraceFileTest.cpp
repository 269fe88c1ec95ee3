// The trace file: one JSON line per event with the frame's certain fields, masking that
// takes out addresses and serial numbers but keeps every frame valid, and a write failure
// that is told once and never stops anything.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "uecp/FrameTraceFile.h"
#include "uecp/core/UecpFrame.h"

namespace {

using Kind = FrameTraceEvent::Kind;
using Direction = FrameTraceEvent::Direction;

const std::string kDevice = "192.168.1.20:6666";
// Ten characters, the length that the serial number answer carries after its header.
const std::string kSerial = "005.000001";

std::vector<uint8_t> Frame(const std::vector<uint8_t>& message, uint8_t sequence) {
    return ScriptedPeer::EncodeFrame(message, 0, sequence);
}

// The answer of the serial number function (82): header, then the ten characters.
std::vector<uint8_t> SerialAnswer() {
    // The header contains a zero byte, so its length of 7 is given explicitly. Otherwise the
    // string would end after five bytes. The last byte, 0x52, is function 82.
    const std::string message = std::string("\x2D\x0F\x4B\x4B\x01\x00\x52", 7) + kSerial;
    return std::vector<uint8_t>(message.begin(), message.end());
}

void Write(FrameTraceFile& file, Kind kind, const std::vector<uint8_t>& raw = {},
           Direction direction = Direction::kReceived) {
    // The event only points at the device name and the raw bytes. Both live until Write() returns,
    // even when raw is the empty default argument.
    FrameTraceEvent event;
    event.kind = kind;
    event.connection = 7;
    event.time_us = 1500;
    event.device = &kDevice;
    event.direction = direction;
    event.raw = raw.data();
    event.count = static_cast<int32_t>(raw.size());
    event.result = kind == Kind::kTimeout  ? Result::kNoAck
                   : kind == Kind::kCancel ? Result::kCancelledByUser
                                           : Result::kOk;
    // Set for every kind, though only the disconnect line shows it. The same goes for the result,
    // which frame and disconnect lines leave out.
    event.cause = "peer closed";
    file.Write(event);
}

std::vector<std::string> ReadLines(const std::string& path) {
    // A file that cannot be opened gives an empty list, so the comparison in the test reports it.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (const uint8_t byte : bytes) {
        // High digit first and in capitals, as the trace writes it: 0x4B becomes "4B".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Takes two digits at a time and ignores a single one left at the end: "4B5" gives just 0x4B.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(FrameTraceFile, WritesOneLinePerEventWithTheFramesCertainFields) {
    testsupport::TempFolder dir;
    const std::string path = (dir.Path() / "t.jsonl").string();
    const std::vector<uint8_t> ack = Frame({0x18, 0x00}, 5);
    {
        // The inner scope destroys the writer before the file is read, so nothing it still holds
        // back can be missing from the lines.
        FrameTraceFile file(path, false, nullptr);
        Write(file, Kind::kConnect);
        Write(file, Kind::kFrame, ack);
        Write(file, Kind::kTimeout);
        Write(file, Kind::kCancel);
        Write(file, Kind::kDisconnect);
    }
    const std::string head = R"({"t_us":1500,"conn":7,"device":"192.168.1.20:6666","event":)";
    // The trace opens with a line about its format, so five events give six lines. The message 18
    // 00 appears as "mfl":2 for its two bytes and "mec":24 for 0x18, and the 5 passed to Frame()
    // as "sqc".
    EXPECT_EQ(ReadLines(path),
              (std::vector<std::string>{
                  R"({"event":"trace","format":1,"masked":false})",
                  head + R"("connect","result":"IDS_ERR_OK"})",
                  head + R"("frame","dir":"received","sqc":5,"mfl":2,"mec":24,"crc_ok":true,"hex":")" +
                      HexOf(ack) + "\"}",
                  head + R"("timeout","result":"IDS_ERR_NO_ACK"})",
                  head + R"("cancel","result":"IDS_ERR_CANCELLED_BY_USER"})",
                  head + R"("disconnect","cause":"peer closed"})",
              }));
}

TEST(FrameTraceFile, MaskTakesOutAddressAndSerialNumberAndKeepsFramesValid) {
    testsupport::TempFolder dir;
    const std::string path = (dir.Path() / "t.jsonl").string();
    std::vector<uint8_t> good = Frame(SerialAnswer(), 1);
    // Sized for the longest possible frame first, because RewriteFrameCrc() writes into it. Its
    // return value then cuts the buffer to the real length.
    std::vector<uint8_t> bad(Uecp::kMaxStuffedFrame);
    bad.resize(static_cast<size_t>(
        RewriteFrameCrc(good.data(), static_cast<int32_t>(good.size()), CrcRewrite::kDamaged, bad.data())));
    // Makes sure the frame is really damaged, or the check of the second line would prove nothing.
    ASSERT_FALSE(ParseFrame(bad.data(), static_cast<int32_t>(bad.size()))->crc_ok);
    {
        FrameTraceFile file(path, true, nullptr);
        Write(file, Kind::kFrame, good);
        Write(file, Kind::kFrame, bad);
    }
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], R"({"event":"trace","format":1,"masked":true})");
    std::vector<uint8_t> masked_message = SerialAnswer();
    // Each character of the serial number is replaced by one X, so the message keeps its length.
    // Encoding it again gives the frame, with a matching CRC, that the masked line has to contain.
    std::fill(masked_message.end() - static_cast<int>(kSerial.size()), masked_message.end(), 'X');
    const std::vector<uint8_t> masked = Frame(masked_message, 1);
    EXPECT_NE(lines[1].find(R"("device":"device-1")"), std::string::npos) << lines[1];
    // Finding "device-1" is not enough: the address must not appear anywhere else in the line
    // either.
    EXPECT_EQ(lines[1].find("192.168"), std::string::npos);
    EXPECT_NE(lines[1].find("\"crc_ok\":true,\"hex\":\"" + HexOf(masked) + "\""), std::string::npos)
        << lines[1];
    // A frame that failed its CRC check still fails it once masked.
    EXPECT_NE(lines[2].find("\"crc_ok\":false"), std::string::npos);
    // Skips the seven characters of "hex":" to reach the first digit. The 2 taken off below is the
    // closing quote and brace.
    const size_t hex_at = lines[2].find("\"hex\":\"") + 7;
    const std::vector<uint8_t> written = FromHex(lines[2].substr(hex_at, lines[2].size() - hex_at - 2));
    const std::unique_ptr<FrameData> frame = ParseFrame(written.data(), static_cast<int32_t>(written.size()));
    EXPECT_FALSE(frame->crc_ok);
    // Masking has to work on a damaged frame too: the message is masked in the same way, and only
    // its CRC stays wrong.
    EXPECT_EQ(std::vector<uint8_t>(frame->Data(), frame->Data() + frame->Size()), masked_message);
}

TEST(FrameTraceFile, FailureIsReportedOnceAndWritingStops) {
    int reports = 0;
    std::string reason;
    {
        // On Linux /dev/full can be opened, but writing to it fails for lack of space, so this
        // tests a failing write and not a failing open.
        FrameTraceFile file("/dev/full", false, [&](const std::string& text) {
            ++reports;
            reason = text;
        });
        for (int i = 0; i < 3; ++i) {
            Write(file, Kind::kTimeout);
        }
    }
    // Counted after the writer is destroyed, so a second report made while closing would be
    // noticed too.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(reason, "cannot write the trace file /dev/full: No space left on device");

    reports = 0;
    {
        // Here the file cannot even be created, because its folder does not exist. That failure
        // and the two writes after it must add up to one report.
        FrameTraceFile missing("/nonexistent-folder/t.jsonl", false, [&](const std::string&) { ++reports; });
        Write(missing, Kind::kTimeout);
        Write(missing, Kind::kTimeout);
    }
    EXPECT_EQ(reports, 1);
}

}  // namespace
