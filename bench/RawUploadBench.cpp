// The baseline of the upload: a plain stop-and-wait client on a blocking socket that sends
// the same "ZEL_DATA" requests as the update job (start item, every 204-byte chunk of a
// 4 MiB FPGA image, finish item), each waiting for its acknowledgement, to the
// same simulator with flashing time 0. Beside BM_UploadFpgaImage (target at least 80%).
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "catalog/FunctionCatalog.h"
#include "catalog/FunctionNames.h"
#include "sim/Journal.h"
#include "sim/SimServer.h"
#include "uecp/core/UecpFrame.h"
#include "update/FwChunkHeader.h"
#include "update/FwDeviceItems.h"
#include "update/FwImageInfo.h"

namespace {

// Slot and image size match those of the update job's upload benchmark and have to change together
// with them, or the two rates no longer compare.
constexpr int32_t kFpgaSlot = 3;
constexpr size_t kImageBytes = 0x400000;
constexpr int32_t kFinishItemBytes = 4;
constexpr uint8_t kNoAnswer = 0;  // a set is only acknowledged

// Reads whole frames off a blocking socket.
class FrameStream {
public:
    explicit FrameStream(int fd) : fd_(fd) {}

    // Returns the next complete frame, reading from the socket only when the buffer holds none.
    // Bytes that follow a frame stay in buffer_ for the next call, so one stream object has to
    // serve the whole connection. Null means the connection ended or failed.
    std::unique_ptr<FrameData> Next() {
        for (;;) {
            const auto start = std::find(buffer_.begin(), buffer_.end(), Uecp::kFrameStart);
            // The search for the stop begins at the start byte, so a stray stop in front of it is
            // ignored. With no start byte the range is empty and stop equals the end, which leads
            // to another read.
            const auto stop = std::find(start, buffer_.end(), Uecp::kFrameStop);
            if (stop != buffer_.end()) {
                auto frame = ParseFrame(&*start, static_cast<int32_t>(stop - start + 1));
                // Drops the frame together with anything that stood before its start byte.
                buffer_.erase(buffer_.begin(), stop + 1);
                return frame;
            }
            std::array<uint8_t, Uecp::kMaxStuffedFrame> chunk{};
            const ssize_t got = recv(fd_, chunk.data(), chunk.size(), 0);
            if (got <= 0) {
                return nullptr;
            }
            buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + got);
        }
    }

private:
    int fd_;
    std::vector<uint8_t> buffer_;
};

// One "ZEL_DATA" set of a whole item that fits one piece, as the data channel sends it, and
// its positive acknowledgement (a set has no answer).
bool WriteItem(int fd, FrameStream& stream, uint32_t data_id, const uint8_t* data, int32_t length,
               uint8_t& sequence) {
    // The request is built anew for each item, as its length and data change. A length of 0 with
    // null data makes an item without content, which is how the start item is sent.
    const auto function = CUECP::CreateFunction(CUECP::FunctionCode::kZelData, CUECP::FunctionType::Set);
    CUECP::ParamList& params = function->GetOutParams();
    params.GetAt(0)->SetLong(0);
    params.GetAt(1)->SetLong(data_id);
    params.GetAt(2)->SetLong(0);
    params.GetAt(3)->SetByte(static_cast<uint32_t>(length));
    params.GetAt(4)->SetBytes(data, length);
    const ByteBuffer body = function->BuildRequestBody();

    UECPMessage message;
    const std::array<uint8_t, Uecp::kMakerHeaderLength> header = {
        Uecp::kMecMakerSpecific,
        static_cast<uint8_t>(body.Size() + Uecp::kMakerMelBase),
        static_cast<uint8_t>(Uecp::kGenericDeviceType & 0xFF),
        static_cast<uint8_t>(Uecp::kGenericDeviceType >> 8),
        kNoAnswer,
        0,
        function->GetMec()};
    std::copy(header.begin(), header.end(), message.data.begin());
    if (body.Size() > 0) {
        std::copy(body.Data(), body.Data() + body.Size(), message.data.begin() + Uecp::kMakerHeaderLength);
    }
    message.length = Uecp::kMakerHeaderLength + body.Size();

    std::array<uint8_t, Uecp::kMaxStuffedFrame> wire{};
    // Stepping before use makes the first frame number 1, and 255 is followed by 1, so 0 is not
    // sent. The caller keeps the counter so that it runs on from item to item.
    sequence = sequence == UINT8_MAX ? 1 : static_cast<uint8_t>(sequence + 1);
    const int32_t wire_length = BuildFrame(message, sequence, wire.data());
    if (send(fd, wire.data(), static_cast<size_t>(wire_length), MSG_NOSIGNAL) != wire_length) {
        return false;
    }
    // Frames other than acknowledgements are skipped. The first acknowledgement decides the
    // result, which is what makes the client stop-and-wait: the next item is not sent before this
    // returns.
    for (;;) {
        const auto frame = stream.Next();
        if (frame == nullptr) {
            return false;
        }
        if (frame->Size() > 0 && frame->Data()[0] == Uecp::kMecAck) {
            return frame->Size() >= Uecp::kAckLength &&
                   frame->Data()[Uecp::kAckOffsetCode] == Uecp::kAckPositive;
        }
    }
}

// Sends the start item, the chunks in rising offset order and the finish item over one new
// connection. The first failure sets ok to false, which skips the remaining items but still
// reaches the close.
bool UploadRaw(uint16_t port, const std::vector<uint8_t>& image) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) {
        return false;
    }
    FrameStream stream(fd);
    uint8_t sequence = 0;
    // The result is dereferenced unchecked, so kFpgaSlot has to be a slot that the image table
    // knows.
    const FwImageInfo& info = *FindImageInfo(kFpgaSlot);
    bool ok = WriteItem(fd, stream, DATA_ID_FW_START, nullptr, 0, sequence);
    FwChunkHeader header;
    header.imageId = info.imageId;
    header.totalSize = static_cast<uint32_t>(image.size());
    header.flashAddress = info.flashAddress;
    std::array<uint8_t, FwChunkHeader::kBytes + FwChunkHeader::kMaxChunkBytes> item{};
    // With chunks of 204 bytes, 4194304 bytes make 20560 full chunks and a last one of 64 bytes at
    // offset 4194240.
    for (size_t offset = 0; ok && offset < image.size(); offset += FwChunkHeader::kMaxChunkBytes) {
        const auto chunk = std::min<size_t>(image.size() - offset, FwChunkHeader::kMaxChunkBytes);
        header.offset = static_cast<uint32_t>(offset);
        // Only the offset changes between chunks, but the whole header is stored again in front of
        // the data because item is reused.
        header.Store(item.data());
        std::copy(image.begin() + static_cast<std::ptrdiff_t>(offset),
                  image.begin() + static_cast<std::ptrdiff_t>(offset + chunk),
                  item.begin() + FwChunkHeader::kBytes);
        // The length passed covers the header and this chunk only, so after a short last chunk the
        // older bytes left in item are not sent.
        ok = WriteItem(fd, stream, DATA_ID_FW_IMAGE, item.data(),
                       static_cast<int32_t>(chunk) + FwChunkHeader::kBytes, sequence);
    }
    // The finish item carries the image id with its most significant byte first: 0x01020304
    // becomes 01 02 03 04.
    std::array<uint8_t, kFinishItemBytes> finish = {
        static_cast<uint8_t>(info.imageId >> 24), static_cast<uint8_t>(info.imageId >> 16),
        static_cast<uint8_t>(info.imageId >> 8), static_cast<uint8_t>(info.imageId)};
    ok = ok && WriteItem(fd, stream, DATA_ID_FW_FINISH, finish.data(), kFinishItemBytes, sequence);
    close(fd);
    return ok;
}

// The server and the image are set up once outside the timed loop. Connecting is inside it,
// because each iteration calls UploadRaw, which opens its own connection.
void BM_RawUploadFpgaImage(benchmark::State& state) {
    sim::Journal journal(sim::JournalMemory::kFileOnly);
    std::string error;
    const std::unique_ptr<sim::SimServer> server = StartInstantDevice(journal, error);
    if (server == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint8_t> image(kImageBytes);
    for (size_t i = 0; i < image.size(); ++i) {
        // Repeats FD, FE, FF, 00, 01, the same content as in the update job's benchmark, so both
        // uploads carry the same share of bytes that need stuffing.
        image[i] = static_cast<uint8_t>(0xFD + i % 5);
    }
    for (auto _ : state) {
        if (!UploadRaw(server->Port(0), image)) {
            state.SkipWithError("the raw upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

BENCHMARK(BM_RawUploadFpgaImage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
