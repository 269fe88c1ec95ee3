// Request/acknowledge exchanges per second on loopback: the function call handler executing a
// "ZEL_DATA" set with 220 data bytes, beside a plain blocking-socket client that sends the
// same frames and waits for the same acknowledgements, against the same peer that
// acknowledges at once.
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "catalog/FunctionCatalog.h"
#include "catalog/FunctionNames.h"
#include "tests/support/ScriptedPeer.h"
#include "uecp/CuecpMessageHandler.h"
#include "uecp/core/UecpFrame.h"

namespace {

// Has to fit the one-byte count parameter, and together with the other fields the one-byte length
// in the message header.
constexpr int32_t kDataBytes = 220;
constexpr uint32_t kImageItem = 2000007;
constexpr int32_t kReadTimeoutMs = 3000;

// Both benchmarks take their request from here, so they send the same parameters. The five
// positions follow the order in which the catalog defines the function's out parameters.
std::unique_ptr<CUECP::CuecpFunction> ZelDataSet() {
    auto function = CUECP::CreateFunction(CUECP::FunctionCode::kZelData, CUECP::FunctionType::Set);
    std::vector<uint8_t> piece(kDataBytes);
    for (size_t i = 0; i < piece.size(); ++i) {
        // The cast keeps the low 8 bits, so the pattern wraps: index 36 gives 252 and index 37
        // gives 259 - 256 = 3.
        piece[i] = static_cast<uint8_t>(i * 7);
    }
    CUECP::ParamList& params = function->GetOutParams();
    params.GetAt(0)->SetLong(0);
    params.GetAt(1)->SetLong(kImageItem);
    params.GetAt(2)->SetLong(0);
    params.GetAt(3)->SetByte(kDataBytes);
    params.GetAt(4)->SetBytes(piece.data(), kDataBytes);
    return function;
}

// The message the handler sends for the function: the maker-specific header, then the body.
void FillRequest(const CUECP::CuecpFunction& function, UECPMessage& message) {
    const ByteBuffer body = function.BuildRequestBody();
    // The length byte is the body size plus a fixed base, cut to 8 bits, so a body that pushes the
    // sum over 255 would announce a wrong length.
    const std::array<uint8_t, Uecp::kMakerHeaderLength> header = {
        Uecp::kMecMakerSpecific,
        static_cast<uint8_t>(body.Size() + Uecp::kMakerMelBase),
        static_cast<uint8_t>(Uecp::kGenericDeviceType & 0xFF),
        static_cast<uint8_t>(Uecp::kGenericDeviceType >> 8),
        0,
        0,
        function.GetMec()};
    std::copy(header.begin(), header.end(), message.data.begin());
    std::copy(body.Data(), body.Data() + body.Size(), message.data.begin() + Uecp::kMakerHeaderLength);
    message.length = Uecp::kMakerHeaderLength + body.Size();
}

// Takes only the first length bytes; the rest of the fixed array is not part of the message and
// would spoil a comparison.
std::vector<uint8_t> MessageBytes(const UECPMessage& message) {
    return {message.data.begin(), message.data.begin() + message.length};
}

// Times Execute on a handler that is already open, so connecting is not part of the figure. The
// function object is built once and executed again in each iteration.
void BM_HandlerExchange(benchmark::State& state) {
    ScriptedPeer peer;
    CUECP::MessageHandler handler;
    handler.SetTcpParams(peer.Params(kReadTimeoutMs));
    if (handler.Open() != Result::kOk) {
        state.SkipWithError("cannot connect to the peer");
        return;
    }
    const auto function = ZelDataSet();
    UECPMessage reference;
    FillRequest(*function, reference);
    // One untimed exchange proves that the handler's message equals, byte for byte, the one the
    // raw client builds. Without this check the two benchmarks could drift apart and compare
    // different traffic.
    if (handler.Execute(function.get()) != Result::kOk || !peer.WaitForFrames(1) ||
        peer.Frames()[0].message != MessageBytes(reference)) {
        state.SkipWithError("the handler's frame differs from the raw client's");
        return;
    }
    // Comes after the comparison, which needs the recorded first frame.
    peer.KeepFrames(false);
    for (auto _ : state) {
        if (handler.Execute(function.get()) != Result::kOk) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Sends one frame and reads until a positive acknowledgement frame has arrived.
bool RawExchange(int fd, const UECPMessage& message, uint8_t sequence) {
    std::array<uint8_t, Uecp::kMaxStuffedFrame> frame{};
    const int32_t length = BuildFrame(message, sequence, frame.data());
    // MSG_NOSIGNAL turns a closed connection into an error return where SIGPIPE would end the
    // process. A partial send counts as a failure too.
    if (send(fd, frame.data(), static_cast<size_t>(length), MSG_NOSIGNAL) != length) {
        return false;
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> received{};
    size_t count = 0;
    for (;;) {
        // TCP may deliver the acknowledgement in pieces, so each read appends behind the bytes
        // already held and the search for the stop byte runs again over all of them.
        const ssize_t got = recv(fd, received.data() + count, received.size() - count, 0);
        if (got <= 0) {
            return false;
        }
        count += static_cast<size_t>(got);
        const auto stop = std::find(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(count),
                                    Uecp::kFrameStop);
        if (stop != received.begin() + static_cast<std::ptrdiff_t>(count)) {
            // The length includes the stop byte: a stop at index 11 makes a frame of 12 bytes.
            // Bytes behind it are dropped with the local array, so this relies on the peer sending
            // one frame for each request.
            const auto ack = ParseFrame(received.data(), static_cast<int32_t>(stop - received.begin() + 1));
            return ack->crc_ok && ack->Size() >= Uecp::kAckLength && ack->Data()[0] == Uecp::kMecAck &&
                   ack->Data()[Uecp::kAckOffsetCode] == Uecp::kAckPositive;
        }
    }
}

void BM_RawClientExchange(benchmark::State& state) {
    ScriptedPeer peer;
    peer.KeepFrames(false);
    const int fd = ConnectLoopback(peer.Port());
    if (fd < 0) {
        state.SkipWithError("cannot connect to the peer");
        return;
    }
    const auto function = ZelDataSet();
    UECPMessage message;
    FillRequest(*function, message);
    uint8_t sequence = 0;
    for (auto _ : state) {
        if (!RawExchange(fd, message, sequence)) {
            state.SkipWithError("exchange failed");
            break;
        }
        // The count starts at 0 and goes from 255 to 1, so 0 is used for the first frame only.
        sequence = sequence == UINT8_MAX ? 1 : static_cast<uint8_t>(sequence + 1);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

// Wall time is what counts here, because an exchange spends part of its time waiting on the
// socket, which CPU time would leave out.
BENCHMARK(BM_HandlerExchange)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawClientExchange)->UseRealTime()->MinTime(2.0);

}  // namespace
