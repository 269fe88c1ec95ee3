// The device's data items (the serial number, the firmware transfer and its status record)
// and its posted messages.
#include <algorithm>

#include "catalog/FunctionCatalog.h"
#include "sim/SimDevice.h"

namespace sim {
namespace {

constexpr uint32_t kOwnFirstWord = 0xA5C3E1F0;  // no image id, no size: only the device knows
// ReadItem puts this into the status record's chunk_count when fill_free_words is set.
constexpr uint32_t kOwnFourthWord = 0xFFFFFFFF;
// A device's own address, data id and offset in its data answers: no item, no position asked.
constexpr uint32_t kOwnAddress = 0x0000FFFF;
constexpr uint32_t kOwnDataId = 0x5A5A0001;
constexpr uint32_t kOwnOffset = 0xFFFFFFFE;

using CUECP::CuecpFunction;
using CUECP::CuecpParam;
using CUECP::FunctionType;

namespace DataId {
// The serial number and the status can only be read, the other three only written. An id used the
// wrong way round is refused with kParameterOutOfRange, like an unknown one.
constexpr uint32_t kSerialNo = 20;
constexpr uint32_t kFwStart = 2000002;
constexpr uint32_t kFwStatus = 2000003;
constexpr uint32_t kFwFinish = 2000004;
constexpr uint32_t kFwImage = 2000007;
}  // namespace DataId

constexpr uint32_t kMsgReboot = 101;

// A parameter the function does not have reads as 0, so callers cannot tell it from one sent as 0.
uint32_t LongOf(const CuecpFunction& function, std::string_view name) {
    const CuecpParam* param = CuecpFunction::FindParam(name, function.GetOutParams());
    return param != nullptr ? param->GetLong() : 0;
}

// The flash progress as the device counts it; the erasing flag stays.
uint32_t ShownProgress(FlashProgress counting, uint32_t progress, uint32_t total) {
    // The count shares its word with the erasing flag, so a made-up count is cut to these bits and
    // the real flag is put back on top.
    constexpr uint32_t kCountBits = ~kErasingFlag;
    const uint32_t flag = progress & kErasingFlag;
    switch (counting) {
        case FlashProgress::kHonest:
            return progress;
        case FlashProgress::kZero:
            return flag;
        case FlashProgress::kTotal:
            return flag | (total & kCountBits);
        case FlashProgress::kBeyond:
            // A total of 1000 shows as 2001. The sum is done in 64 bits because doubling a large
            // total would wrap in 32, and the cap keeps it out of the flag.
            return flag | static_cast<uint32_t>(std::min<uint64_t>(uint64_t{total} * 2 + 1, kCountBits));
    }
    return progress;
}

}  // namespace

// A write ends in an acknowledgement code alone. A read fills the function's return parameters,
// which HandleElement encodes into the answer afterwards, so outcome.answer stays empty here. The
// function must have the data, length and address parameters looked up below, as their pointers
// are used directly.
SimDevice::ElementOutcome SimDevice::HandleData(CuecpFunction& function, JournalEntry& entry,
                                                uint64_t now_ms) {
    const uint32_t data_id = LongOf(function, "data_id");
    const uint32_t offset = LongOf(function, "offset");
    const CuecpParam* length_param = CuecpFunction::FindParam("length", function.GetOutParams());
    const int32_t length = length_param->GetByte();
    entry.Add("data_id", data_id).Add("offset", offset).Add("length", length);

    ElementOutcome outcome;
    // Asked before anything is read or written, so a refused request leaves the transfer as it
    // was.
    if (const std::optional<uint8_t> nack = faults_.TakeNack(data_id, entry)) {
        outcome.ack_code = *nack;
        return outcome;
    }
    if (function.GetType() == FunctionType::Set) {
        const CuecpParam* data = CuecpFunction::FindParam("data", function.GetOutParams());
        // The length field may not claim more than was sent: length 200 with 150 bytes of data is
        // refused. Surplus bytes are ignored, since only length bytes are passed on.
        if (data->GetSize() < length) {
            outcome.ack_code = AckCode::kElementLength;
        } else if (offset != 0) {
            outcome.ack_code = AckCode::kParameterOutOfRange;  // every item fits one piece
        } else if (data_id == DataId::kFwImage && faults_.LosesChunk(data->GetData(), length, entry)) {
            // The transfer does not see this chunk, yet ack_code stays kOk. The flag makes
            // ModelResponse ask for the previous acknowledgement, and returning here also skips
            // the disconnect fault.
            outcome.stale_ack = true;
            return outcome;
        } else {
            outcome.ack_code = WriteItem(data_id, data->GetData(), length, entry, now_ms);
        }
        if (outcome.ack_code == AckCode::kOk && data_id == DataId::kFwImage) {
            // The fault is asked only about chunks that were accepted. The link closes after the
            // acknowledgement has gone out.
            outcome.close_connection = faults_.DisconnectsAfterChunk(entry);
        }
        return outcome;
    }

    // Kept apart from data_id because the fault may put the serial number in place of the status.
    // An echoing device then names the item it really sent, while the journal entry keeps the id
    // that was asked for.
    uint32_t answered_id = data_id;
    if (data_id == DataId::kFwStatus && faults_.AnswersOtherItem(entry)) {
        answered_id = DataId::kSerialNo;
    }
    const std::optional<std::vector<uint8_t>> bytes = ReadItem(answered_id, offset, length);
    if (!bytes) {
        outcome.ack_code = AckCode::kParameterOutOfRange;
        return outcome;
    }
    CUECP::ParamList& answer = function.GetRetParams();
    // The fields a device would echo are its own to fill: 0 or values of its own do as well.
    uint32_t answered_address = LongOf(function, "address");
    uint32_t answered_offset = offset;
    // Only the address, id and offset vary here; the length and data below are real in each case.
    switch (options_.freedoms.echoed_fields) {
        case EchoedFields::kEchoed:
            break;
        case EchoedFields::kZero:
            answered_address = 0;
            answered_id = 0;
            answered_offset = 0;
            break;
        case EchoedFields::kOwn:
            answered_address = kOwnAddress;
            answered_id = kOwnDataId;
            answered_offset = kOwnOffset;
            break;
    }
    CuecpFunction::FindParam("address", answer)->SetLong(answered_address);
    CuecpFunction::FindParam("data_id", answer)->SetLong(answered_id);
    CuecpFunction::FindParam("offset", answer)->SetLong(answered_offset);
    // This is the number of bytes returned, which can be less than the request asked for.
    CuecpFunction::FindParam("length", answer)->SetByte(static_cast<uint32_t>(bytes->size()));
    CuecpFunction::FindParam("data", answer)->SetBytes(bytes->data(), static_cast<int32_t>(bytes->size()));
    return outcome;
}

uint8_t SimDevice::WriteItem(uint32_t data_id, const uint8_t* data, int32_t size, JournalEntry& entry,
                             uint64_t now_ms) {
    switch (data_id) {
        case DataId::kFwStart:
            // The transfer and the fault injector are both told, so that the two start the new
            // transfer together. The data sent with this item is not looked at.
            transfer_.Start();
            faults_.StartTransfer();
            return AckCode::kOk;
        case DataId::kFwImage: {
            // The acknowledgement is kOk whatever the chunk holds. How the transfer took it can be
            // read from the status record.
            const ChunkInfo chunk = transfer_.AcceptChunk(data, size, now_ms);
            entry.Add("image_id", chunk.image_id)
                .Add("total_size", chunk.total_size)
                .Add("image_offset", chunk.offset)
                .Add("image_bytes", chunk.data_bytes);
            return AckCode::kOk;
        }
        case DataId::kFwFinish:
            transfer_.Finish(data, size, now_ms);
            return AckCode::kOk;
        default:
            return AckCode::kParameterOutOfRange;
    }
}

std::optional<std::vector<uint8_t>> SimDevice::ReadItem(uint32_t data_id, uint32_t offset,
                                                        int32_t length) const {
    std::vector<uint8_t> item;
    if (data_id == DataId::kSerialNo) {
        const std::string& serial = settings_.SerialNo();
        item.assign(serial.begin(), serial.end());
    } else if (data_id == DataId::kFwStatus) {
        // A copy, so the changes below reach the answer only; transfer_ and the state changes
        // NoteStatus journals keep the true values.
        DeviceStatusRecord record = transfer_.Status();
        if (options_.freedoms.fill_free_words) {
            // The two words the updater does not interpret, filled with the device's own values.
            record.image_id = kOwnFirstWord;
            record.chunk_count = kOwnFourthWord;
        }
        if (options_.freedoms.zero_total) {
            record.total_size = 0;
        }
        // The total is fetched again from the transfer because zero_total may just have cleared it
        // in the record, and kTotal and kBeyond are worked out from the true one.
        record.flash_progress = ShownProgress(options_.freedoms.flash_progress, record.flash_progress,
                                              transfer_.Status().total_size);
        const auto bytes = record.ToBytes();
        item.assign(bytes.begin(), bytes.end());
    } else {
        return std::nullopt;
    }
    constexpr int32_t kMaxAnswerData = 234;  // the answer's "data" holds at most this much
    // Clamping the start keeps the subtraction below from wrapping. For a 10-byte item, offset 4
    // and length 20 give the last 6 bytes, while offset 50 gives an empty answer, not a refusal.
    const size_t begin = std::min<size_t>(offset, item.size());
    const size_t count = std::min<size_t>(
        {item.size() - begin, static_cast<size_t>(length), static_cast<size_t>(kMaxAnswerData)});
    return std::vector<uint8_t>(item.begin() + static_cast<std::ptrdiff_t>(begin),
                                item.begin() + static_cast<std::ptrdiff_t>(begin + count));
}

SimDevice::ElementOutcome SimDevice::HandleMessage(const CuecpFunction& function, JournalEntry& entry) {
    const uint32_t message_id = LongOf(function, "message_id");
    entry.Add("message_id", message_id)
        .Add("param1", LongOf(function, "param1"))
        .Add("param2", LongOf(function, "param2"));
    ElementOutcome outcome;
    // Other messages are accepted and journalled with no further effect. The reboot is only
    // requested here; ModelResponse starts it once the frames are built.
    outcome.reboot = message_id == kMsgReboot;
    return outcome;
}

}  // namespace sim
