/*
 * Plays the requesting side against the simulator. Going out, a catalog function becomes a message
 * in RequestMessage, a frame in FrameOf and bytes on the descriptor in Send. Coming in, NextFrame
 * reads bytes and feeds them to the assembler, which calls OnFrame for a whole frame; that puts
 * the parsed frame in a queue from which NextFrame takes the oldest. Call joins both directions
 * into one exchange, and the remaining helpers build requests or decode answers for it.
 */
#include "tests/sim/SimTestPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "catalog/FunctionCatalog.h"
#include "catalog/ParamCodec.h"

namespace simtest {

using CUECP::CuecpFunction;
using CUECP::FunctionType;

// The length in byte 1 covers the body plus a fixed base and has to fit one byte. The device type
// goes low byte first, so 0x1234 is sent as 0x34, 0x12, unlike the big-endian words inside a
// chunk. Byte 4 is 1 for a get and 0 for a set.
std::vector<uint8_t> RequestMessage(const CuecpFunction& function, uint16_t device_type,
                                    Addressing addressing) {
    const ByteBuffer body = CUECP::EncodeParams(function.GetOutParams());
    std::vector<uint8_t> message(static_cast<size_t>(Uecp::kMakerHeaderLength + body.Size()));
    message[0] = Uecp::kMecMakerSpecific;
    message[1] = static_cast<uint8_t>(Uecp::kMakerMelBase + body.Size());
    message[2] = static_cast<uint8_t>(device_type);
    message[3] = static_cast<uint8_t>(device_type >> 8);
    message[4] = function.GetType() == FunctionType::Get ? 1 : 0;
    message[5] = addressing == Addressing::kDeviceSpecific ? 1 : 0;
    message[6] = function.GetMec();
    std::copy_n(body.Data(), body.Size(), message.begin() + Uecp::kMakerHeaderLength);
    return message;
}

std::vector<uint8_t> FrameOf(const std::vector<uint8_t>& message, uint8_t sequence) {
    UECPMessage out;
    std::copy(message.begin(), message.end(), out.data.begin());
    out.length = static_cast<int32_t>(message.size());
    // Stuffing can make a frame longer than its message, so the buffer starts at the largest
    // possible size and is then cut to the length BuildFrame returns.
    std::vector<uint8_t> frame(Uecp::kMaxStuffedFrame);
    frame.resize(static_cast<size_t>(BuildFrame(out, sequence, frame.data())));
    return frame;
}

std::vector<uint8_t> WithCrc(const std::vector<uint8_t>& frame, CrcRewrite rewrite) {
    // The new CRC bytes may need stuffing where the old ones did not, or the reverse, so the
    // result can differ in length from the input.
    std::vector<uint8_t> out(Uecp::kMaxStuffedFrame);
    out.resize(static_cast<size_t>(
        RewriteFrameCrc(frame.data(), static_cast<int32_t>(frame.size()), rewrite, out.data())));
    return out;
}

// Most significant byte first: 0x00100000 becomes 00 10 00 00.
std::vector<uint8_t> Be32(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

std::unique_ptr<CuecpFunction> DataWrite(uint32_t data_id, const std::vector<uint8_t>& bytes) {
    auto function = CUECP::CreateFunction(CUECP::FunctionCode::kZelData, FunctionType::Set);
    CUECP::ParamList& params = function->GetOutParams();
    params.GetAt(0)->SetLong(0);
    params.GetAt(1)->SetLong(data_id);
    params.GetAt(2)->SetLong(0);
    // The size travels in a single byte parameter, so at most 255 bytes can be described; a full
    // chunk item has 220. With no bytes the size is 0 and the data parameter is left as created.
    params.GetAt(3)->SetByte(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        params.GetAt(4)->SetBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    return function;
}

// Sets just the item and the number of bytes wanted; the other parameters keep the values they
// were created with.
std::unique_ptr<CuecpFunction> DataRead(uint32_t data_id, uint8_t length) {
    auto function = CUECP::CreateFunction(CUECP::FunctionCode::kZelData, FunctionType::Get);
    CUECP::ParamList& params = function->GetOutParams();
    params.GetAt(1)->SetLong(data_id);
    params.GetAt(3)->SetByte(length);
    return function;
}

std::unique_ptr<CuecpFunction> PostMessage(uint32_t message_id) {
    auto function = CUECP::CreateFunction(CUECP::FunctionCode::kZelPostMessage, FunctionType::Set);
    // Parameters are looked up by their catalog names and used at once, so a renamed parameter
    // there has to be renamed here too.
    for (const char* name : {"address", "param1", "param2"}) {
        CuecpFunction::FindParam(name, function->GetOutParams())->SetLong(0);
    }
    CuecpFunction::FindParam("message_id", function->GetOutParams())->SetLong(message_id);
    return function;
}

std::vector<uint8_t> ChunkItem(uint32_t image_id, uint32_t total, uint32_t offset, uint32_t flash_address,
                               const std::vector<uint8_t>& image) {
    std::vector<uint8_t> item;
    for (uint32_t word : {image_id, total, offset, flash_address}) {
        const std::vector<uint8_t> bytes = Be32(word);
        item.insert(item.end(), bytes.begin(), bytes.end());
    }
    // An item is 16 header bytes and up to 204 image bytes. For a 300 byte image, offset 0 gives
    // 204 bytes and offset 204 the last 96. The offset must not lie beyond the image, or the range
    // would run backwards. total is sent as given and not taken from the image.
    const size_t end = std::min<size_t>(image.size(), offset + 204U);
    item.insert(item.end(), image.begin() + offset, image.begin() + static_cast<std::ptrdiff_t>(end));
    return item;
}

// Keeps the order of the response and drops the delays, which matter only on a real link.
std::vector<std::unique_ptr<FrameData>> ParseAll(const sim::DeviceResponse& response) {
    std::vector<std::unique_ptr<FrameData>> frames;
    for (const sim::OutgoingFrame& frame : response.frames) {
        frames.push_back(ParseFrame(frame.bytes.data(), static_cast<int32_t>(frame.bytes.size())));
    }
    return frames;
}

ResultCode DecodeAnswer(CuecpFunction& function, const FrameData& answer) {
    const int32_t offset = function.GetReturnOffset();
    // Checked first because the subtraction below would otherwise give a negative length.
    if (answer.Size() < offset) {
        return Result::kUnexpectedSize;
    }
    return function.DecodeAnswer(answer.Data() + offset, answer.Size() - offset);
}

std::unique_ptr<StreamClient> StreamClient::ConnectTcp(uint16_t port) {
    sim::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Success means that the kernel completed the handshake, not that the server has accepted or
    // will serve the connection.
    if (!fd.Valid() || connect(fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0) {
        return nullptr;
    }
    return std::unique_ptr<StreamClient>(new StreamClient(std::move(fd)));
}

std::unique_ptr<StreamClient> StreamClient::OpenLine(const std::string& path) {
    // O_NOCTTY keeps the line from becoming the test process's controlling terminal.
    sim::UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    if (!fd.Valid() || tcgetattr(fd.Get(), &settings) != 0) {
        return nullptr;
    }
    // Without raw mode the terminal layer would echo input and translate or swallow some byte
    // values, which breaks binary frames.
    cfmakeraw(&settings);
    tcsetattr(fd.Get(), TCSANOW, &settings);
    return std::unique_ptr<StreamClient>(new StreamClient(std::move(fd)));
}

// A partial write counts as failure; the rest is not sent later.
bool StreamClient::Send(const std::vector<uint8_t>& bytes) {
    return write(fd_.Get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Runs inside Feed, on the thread that called NextFrame, so the queue needs no lock. One read can
// deliver several frames.
void StreamClient::OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* /*from*/) {
    frames_.push_back(ParseFrame(raw, count));
}

std::unique_ptr<FrameData> StreamClient::NextFrame(int timeout_ms) {
    // A fixed deadline, so a frame that arrives in many pieces does not get the full timeout for
    // each of them. Frames already queued are returned without touching the descriptor, even after
    // the peer has closed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (frames_.empty() && !closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd_.Get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        std::array<uint8_t, 1024> bytes{};
        const ssize_t count = read(fd_.Get(), bytes.data(), bytes.size());
        // End of stream and read errors, such as a reset, both count as closed. A timeout above
        // leaves closed_ false, which is how WaitClosed tells the two apart.
        if (count <= 0) {
            closed_ = true;
            break;
        }
        assembler_.Feed(bytes.data(), static_cast<int32_t>(count));
    }
    if (frames_.empty()) {
        return nullptr;
    }
    std::unique_ptr<FrameData> frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

bool StreamClient::WaitClosed(int timeout_ms) {
    while (!closed_) {
        // Frames that still arrive are discarded, and each one starts the timeout anew.
        if (NextFrame(timeout_ms) == nullptr && !closed_) {
            return false;
        }
    }
    return true;
}

int StreamClient::Call(CuecpFunction& function, int timeout_ms) {
    if (!Send(FrameOf(RequestMessage(function), sequence_++))) {
        return -1;
    }
    // The next frame is taken as the acknowledgement without comparing sequence numbers, so frames
    // left unread from earlier would be mistaken for it.
    const std::unique_ptr<FrameData> ack = NextFrame(timeout_ms);
    if (ack == nullptr || ack->Size() < 2 || ack->Data()[0] != Uecp::kMecAck) {
        return -1;
    }
    const int code = ack->Data()[1];
    // An answer frame is awaited only after code 0 to a get; a set, or a get turned down with
    // another code, ends with the acknowledgement.
    if (code == 0 && function.GetType() == FunctionType::Get) {
        const std::unique_ptr<FrameData> answer = NextFrame(timeout_ms);
        if (answer == nullptr || DecodeAnswer(function, *answer) != Result::kOk) {
            return -1;
        }
    }
    return code;
}

}  // namespace simtest
