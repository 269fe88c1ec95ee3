#include "sim/SimDevice.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <memory>

#include "catalog/FunctionCatalog.h"
#include "catalog/ParamCodec.h"
#include "sim/TraceReplay.h"
#include "uecp/core/BigEndian.h"
#include "uecp/core/UecpFrame.h"

namespace sim {
namespace {

constexpr uint32_t kOwnFirstWord = 0xA5C3E1F0;  // no image id, no size: only the device knows
constexpr uint32_t kOwnFourthWord = 0xFFFFFFFF;
// A device's own address, data id and offset in its data answers: no item, no position asked.
constexpr uint32_t kOwnAddress = 0x0000FFFF;
constexpr uint32_t kOwnDataId = 0x5A5A0001;
constexpr uint32_t kOwnOffset = 0xFFFFFFFE;

using CUECP::CuecpFunction;
using CUECP::CuecpParam;
using CUECP::FunctionType;

namespace DataId {
constexpr uint32_t kSerialNo = 20;
constexpr uint32_t kFwStart = 2000002;
constexpr uint32_t kFwStatus = 2000003;
constexpr uint32_t kFwFinish = 2000004;
constexpr uint32_t kFwImage = 2000007;
}  // namespace DataId

constexpr uint32_t kMsgReboot = 101;

namespace Code {
constexpr uint8_t kDefaultSettings = 88;
constexpr uint8_t kWarmstart = 93;
constexpr uint8_t kColdstart = 96;
}  // namespace Code

uint32_t LongOf(const CuecpFunction& function, std::string_view name) {
    const CuecpParam* param = CuecpFunction::FindParam(name, function.GetOutParams());
    return param != nullptr ? param->GetLong() : 0;
}

// Numbers outside a parameter's options or span are refused as the device would.
bool ValuesAllowed(const CUECP::ParamList& params) {
    for (int32_t i = 0; i < params.Count(); ++i) {
        const CuecpParam* param = params.GetAt(i);
        uint32_t number = 0;
        switch (param->GetType()) {
            case CUECP::ParamType::Byte:
                number = param->GetByte();
                break;
            case CUECP::ParamType::Word:
                number = param->GetWord();
                break;
            case CUECP::ParamType::Long:
                number = param->GetLong();
                break;
            default:
                continue;
        }
        if (param->CheckValue(number) != CUECP::ParamResult::Ok) {
            return false;
        }
    }
    return true;
}

std::string ParamsText(const CUECP::ParamList& params) {
    std::string text;
    for (int32_t i = 0; i < params.Count(); ++i) {
        const CuecpParam* param = params.GetAt(i);
        if (!text.empty()) {
            text += ", ";
        }
        text += param->GetName() + "=" + param->GetText(true);
    }
    return text;
}

}  // namespace

uint64_t SteadyClockMs() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

SimDevice::SimDevice(int32_t index, DeviceOptions options, Journal& journal, Clock clock)
    : index_(index),
      options_(std::move(options)),
      journal_(journal),
      clock_(std::move(clock)),
      start_ms_(clock_()),
      image_writer_(options_.out_dir, index_),
      faults_(options_.faults),
      frame_counter_(options_.freedoms.own_sequence_start),
      settings_(options_.serial_no, options_.device_type, options_.firmware_versions),
      transfer_(options_.flash_ms, options_.erase_ms, options_.freedoms.late_count_ms),
      boot_ms_(start_ms_),
      boot_time_(static_cast<int64_t>(std::time(nullptr))) {
    faults_.ApplyTo(transfer_);
}

void SimDevice::SetFaults(const FaultOptions& faults) {
    std::lock_guard lock(mutex_);
    faults_.Set(faults);
    faults_.ApplyTo(transfer_);
}

FaultOptions SimDevice::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_.Options();
}

std::string SimDevice::SerialNo() const {
    std::lock_guard lock(mutex_);
    return settings_.SerialNo();
}

DeviceStatusRecord SimDevice::Status() const {
    std::lock_guard lock(mutex_);
    return transfer_.Status();
}

std::optional<std::vector<uint8_t>> SimDevice::FlashedImage(int32_t slot) const {
    std::lock_guard lock(mutex_);
    if (slot < 0 || slot >= kImageCount) {
        return std::nullopt;
    }
    return flashed_[static_cast<size_t>(slot)];
}

int32_t SimDevice::RebootCount() const {
    std::lock_guard lock(mutex_);
    return reboots_;
}

bool SimDevice::IsOnline() const {
    std::lock_guard lock(mutex_);
    return online_;
}

void SimDevice::Tick() {
    std::lock_guard lock(mutex_);
    AdvanceLocked(clock_());
}

void SimDevice::Record(JournalEntry entry) {
    std::lock_guard lock(mutex_);
    RecordLocked(std::move(entry), clock_());
}

bool SimDevice::AcceptConnection(std::string_view link, std::string_view peer) {
    std::lock_guard lock(mutex_);
    const bool dropped = faults_.DropsConnection();
    if (const SwapFault* swap = faults_.SwapNow(); swap != nullptr) {
        settings_.ChangeIdentity(swap->serial_no, swap->device_type.value_or(settings_.DeviceType()));
        RecordLocked(JournalEntry("swapped").Add("serial_no", swap->serial_no), clock_());
    }
    RecordLocked(JournalEntry(dropped ? "hangup" : "connect").Add("link", link).Add("peer", peer), clock_());
    return !dropped;
}

bool SimDevice::RefusesConnection(std::string_view peer) {
    std::lock_guard lock(mutex_);
    if (!faults_.RefusesConnection()) {
        return false;
    }
    RecordLocked(JournalEntry("refused").Add("peer", peer).Add("reason", "fault"), clock_());
    return true;
}

void SimDevice::RecordDisconnect(std::string_view link, std::string_view peer, std::string_view reason) {
    Record(JournalEntry("disconnect").Add("link", link).Add("peer", peer).Add("reason", reason));
}

void SimDevice::RecordLocked(JournalEntry entry, uint64_t now_ms) {
    entry.ms = now_ms - start_ms_;
    entry.device = index_;
    journal_.Record(std::move(entry));
}

void SimDevice::AdvanceLocked(uint64_t now_ms) {
    if (!online_ && now_ms >= online_at_ms_) {
        online_ = true;
        boot_ms_ = now_ms;
        boot_time_ = static_cast<int64_t>(std::time(nullptr));
        BootWithLie(faults_.Options().lie, settings_);
        transfer_ = FirmwareTransfer(options_.flash_ms, options_.erase_ms, options_.freedoms.late_count_ms);
        faults_.ApplyTo(transfer_);
        last_status_ = DeviceStatusRecord{};
        RecordLocked(JournalEntry("online"), now_ms);
    }
    transfer_.Advance(now_ms);
    NoteStatus(now_ms);
}

void SimDevice::NoteStatus(uint64_t now_ms) {
    const DeviceStatusRecord status = transfer_.Status();
    if (status.state != last_status_.state) {
        RecordLocked(JournalEntry("state")
                         .Add("from", FwStateName(last_status_.state))
                         .Add("to", FwStateName(status.state))
                         .Add("state", static_cast<int64_t>(status.state))
                         .Add("image_id", static_cast<int64_t>(status.image_id)),
                     now_ms);
        if (status.state == FwState::kCompleted) {
            if (const std::optional<FirmwareImage> image = FindImage(status.image_id)) {
                flashed_[static_cast<size_t>(image->slot)] = transfer_.Image();
                settings_.NoteFlashed(image->name);
                if (std::optional<JournalEntry> written = image_writer_.Write(*image, transfer_.Image())) {
                    RecordLocked(std::move(*written), now_ms);
                }
            }
        }
    }
    if (status.error_code != last_status_.error_code) {
        RecordLocked(JournalEntry("device_error").Add("error_code", static_cast<int64_t>(status.error_code)),
                     now_ms);
    }
    last_status_ = status;
}

SimDevice::~SimDevice() = default;

void SimDevice::SetReplay(std::unique_ptr<TraceReplay> replay) {
    std::lock_guard lock(mutex_);
    replay_ = std::move(replay);
}

DeviceResponse SimDevice::HandleFrame(const uint8_t* raw, int32_t length) {
    DeviceResponse response = ModelResponse(raw, length);
    std::lock_guard lock(mutex_);
    // An offline device answers nothing, recorded or not; the reboot request itself still does.
    if (replay_ != nullptr && (online_ || response.reboot)) {
        RecordLocked(replay_->Play(raw, length, response), clock_());
    }
    return response;
}

DeviceResponse SimDevice::ModelResponse(const uint8_t* raw, int32_t length) {
    std::lock_guard lock(mutex_);
    const uint64_t now_ms = clock_();
    AdvanceLocked(now_ms);
    DeviceResponse response;
    if (!online_ || length < Uecp::kFrameOverhead || length > Uecp::kMaxStuffedFrame) {
        return response;
    }
    const std::unique_ptr<FrameData> frame = ParseFrame(raw, length);
    const uint8_t sequence = frame->sequence;
    if (!frame->crc_ok || !frame->complete) {
        RecordLocked(JournalEntry(frame->crc_ok ? "bad_frame" : "crc_error").Add("seq", sequence), now_ms);
        return response;
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> plain{};
    UnstuffFrame(raw, length, plain.data());
    const auto address =
        static_cast<uint16_t>((plain[Uecp::kOffsetAddress] << 8) | plain[Uecp::kOffsetAddress + 1]);

    if (faults_.DropsRequest()) {
        RecordLocked(JournalEntry("fault").Add("kind", "drop").Add("seq", sequence), now_ms);
        return response;
    }

    // A frame may carry several maker-specific elements; each gets its own acknowledgement group.
    std::vector<uint8_t> ack;
    std::vector<std::vector<uint8_t>> answers;
    bool stale_ack = false;
    const uint8_t* msg = frame->Data();
    const int32_t size = frame->Size();
    int32_t pos = 0;
    if (size == 0) {
        AppendAckGroup(ack, AckCode::kElementLength, sequence);
    }
    while (pos < size) {
        const std::optional<MakerElement> element = ReadMakerElement(msg + pos, size - pos);
        if (!element) {
            const uint8_t code =
                msg[pos] == Uecp::kMecMakerSpecific ? AckCode::kElementLength : AckCode::kUnknownMessage;
            RecordLocked(JournalEntry("request").Add("seq", sequence).Add("mec", msg[pos]), now_ms);
            AppendAckGroup(ack, code, sequence);
            break;
        }
        ElementOutcome outcome = HandleElement(element->request, sequence, now_ms);
        AppendAckGroup(ack, outcome.ack_code, sequence);
        if (outcome.answer) {
            answers.push_back(std::move(*outcome.answer));
        }
        response.reboot = response.reboot || (outcome.reboot && faults_.Options().lie != Lie::kSwallowReboot);
        response.close_connection = response.close_connection || outcome.close_connection;
        stale_ack = stale_ack || outcome.stale_ack;
        pos += element->length;
    }

    auto send_ack = [&] {
        const SentAck sent = faults_.Acknowledgement(ack, frame_counter_.Next(sequence), stale_ack);
        const int32_t delay_ms = faults_.AckDelayMs();
        response.frames.push_back(MakeFrame(sent.bytes, address, sent.sequence, delay_ms, now_ms));
        JournalEntry entry("ack");
        entry.Add("seq", sent.sequence).Add("code", sent.bytes[1]).Add("delay_ms", delay_ms);
        if (sent.stale) {
            entry.Add("stale", int64_t{1});
        }
        RecordLocked(std::move(entry), now_ms);
    };
    auto send_answers = [&] {
        for (const std::vector<uint8_t>& answer : answers) {
            const uint8_t answer_sequence = frame_counter_.Next(sequence);
            response.frames.push_back(MakeFrame(answer, address, answer_sequence, 0, now_ms));
            RecordLocked(JournalEntry("answer")
                             .Add("seq", answer_sequence)
                             .Add("code", answer[Uecp::kMakerHeaderLength - 1])
                             .Add("bytes", static_cast<int64_t>(answer.size())),
                         now_ms);
        }
    };
    if (faults_.AnswersBeforeAck()) {
        send_answers();
        send_ack();
    } else {
        send_ack();
        send_answers();
    }
    if (response.reboot) {
        StartReboot(now_ms);
    }
    return response;
}

SimDevice::ElementOutcome SimDevice::HandleElement(const MakerRequest& request, uint8_t sequence,
                                                   uint64_t now_ms) {
    const FunctionType type = request.answer_requested ? FunctionType::Get : FunctionType::Set;
    JournalEntry entry("request");
    entry.Add("seq", sequence)
        .Add("code", request.code)
        .Add("function", CUECP::GetFunctionName(request.code))
        .Add("type", CUECP::GetFunctionTypeName(type));

    ElementOutcome outcome;
    const std::unique_ptr<CuecpFunction> function = CUECP::CreateFunction(request.code, type);
    if (!function) {
        outcome.ack_code = AckCode::kUnknownMessage;
    } else if (request.device_specific && request.DeviceType() != settings_.DeviceType()) {
        outcome.ack_code = AckCode::kNotAcceptable;
    } else if (CUECP::DecodeParams(function->GetOutParams(), request.body, request.body_size) !=
               Result::kOk) {
        outcome.ack_code = AckCode::kElementLength;
    } else if (!ValuesAllowed(function->GetOutParams())) {
        outcome.ack_code = AckCode::kParameterOutOfRange;
    } else {
        outcome = Execute(*function, entry, now_ms);
    }
    if (outcome.ack_code != AckCode::kOk) {
        entry.Add("refused", outcome.ack_code);
    }
    RecordLocked(std::move(entry), now_ms);
    NoteStatus(now_ms);

    if (outcome.ack_code == AckCode::kOk && type == FunctionType::Get) {
        const ByteBuffer result = CUECP::EncodeParams(function->GetRetParams());
        // The identification answer tells the device's own type, low byte first.
        const bool identification =
            request.code == CUECP::FunctionCode::kCommonInfo && !request.device_specific;
        const uint16_t own_type = settings_.DeviceType();
        outcome.answer =
            BuildMakerAnswer(request, identification ? static_cast<uint8_t>(own_type) : request.type_low,
                             identification ? static_cast<uint8_t>(own_type >> 8) : request.type_high,
                             result.Data(), result.Size());
    }
    return outcome;
}

SimDevice::ElementOutcome SimDevice::Execute(CuecpFunction& function, JournalEntry& entry, uint64_t now_ms) {
    switch (function.GetMec()) {
        case CUECP::FunctionCode::kZelData:
            return HandleData(function, entry, now_ms);
        case CUECP::FunctionCode::kZelPostMessage:
            return HandleMessage(function, entry);
        case Code::kWarmstart:
        case Code::kColdstart: {
            ElementOutcome outcome;
            outcome.reboot = true;
            return outcome;
        }
        case Code::kDefaultSettings:
            settings_.RestoreDefaults();
            return {};
        default:
            break;
    }
    if (function.GetType() == FunctionType::Set) {
        entry.Add("params", ParamsText(function.GetOutParams()));
        settings_.Store(function);
    } else {
        const DeviceFacts facts{now_ms - boot_ms_, boot_time_};
        settings_.Answer(function, facts);
        entry.Add("params", ParamsText(function.GetRetParams()));
    }
    return {};
}

SimDevice::ElementOutcome SimDevice::HandleData(CuecpFunction& function, JournalEntry& entry,
                                                uint64_t now_ms) {
    const uint32_t data_id = LongOf(function, "data_id");
    const uint32_t offset = LongOf(function, "offset");
    const CuecpParam* length_param = CuecpFunction::FindParam("length", function.GetOutParams());
    const int32_t length = length_param->GetByte();
    entry.Add("data_id", data_id).Add("offset", offset).Add("length", length);

    ElementOutcome outcome;
    if (const std::optional<uint8_t> nack = faults_.TakeNack(data_id, entry)) {
        outcome.ack_code = *nack;
        return outcome;
    }
    if (function.GetType() == FunctionType::Set) {
        const CuecpParam* data = CuecpFunction::FindParam("data", function.GetOutParams());
        if (data->GetSize() < length) {
            outcome.ack_code = AckCode::kElementLength;
        } else if (offset != 0) {
            outcome.ack_code = AckCode::kParameterOutOfRange;  // every item fits one piece
        } else if (data_id == DataId::kFwImage && faults_.LosesChunk(data->GetData(), length, entry)) {
            outcome.stale_ack = true;
            return outcome;
        } else {
            outcome.ack_code = WriteItem(data_id, data->GetData(), length, entry, now_ms);
        }
        if (outcome.ack_code == AckCode::kOk && data_id == DataId::kFwImage) {
            outcome.close_connection = faults_.DisconnectsAfterChunk(entry);
        }
        return outcome;
    }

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
    CuecpFunction::FindParam("length", answer)->SetByte(static_cast<uint32_t>(bytes->size()));
    CuecpFunction::FindParam("data", answer)->SetBytes(bytes->data(), static_cast<int32_t>(bytes->size()));
    return outcome;
}

uint8_t SimDevice::WriteItem(uint32_t data_id, const uint8_t* data, int32_t size, JournalEntry& entry,
                             uint64_t now_ms) {
    switch (data_id) {
        case DataId::kFwStart:
            transfer_.Start();
            faults_.StartTransfer();
            return AckCode::kOk;
        case DataId::kFwImage: {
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
        DeviceStatusRecord record = transfer_.Status();
        if (options_.freedoms.fill_free_words) {
            // The two words the updater does not interpret, filled with the device's own values.
            record.image_id = kOwnFirstWord;
            record.chunk_count = kOwnFourthWord;
        }
        const auto bytes = record.ToBytes();
        item.assign(bytes.begin(), bytes.end());
    } else {
        return std::nullopt;
    }
    constexpr int32_t kMaxAnswerData = 234;  // the answer's "data" holds at most this much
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
    outcome.reboot = message_id == kMsgReboot;
    return outcome;
}

void SimDevice::StartReboot(uint64_t now_ms) {
    online_ = false;
    online_at_ms_ = faults_.Options().never_back
                        ? std::numeric_limits<uint64_t>::max()
                        : now_ms + static_cast<uint64_t>(std::max(options_.reboot_ms, 0));
    ++reboots_;
    RecordLocked(JournalEntry("reboot").Add("reboot_ms", options_.reboot_ms), now_ms);
}

OutgoingFrame SimDevice::MakeFrame(const std::vector<uint8_t>& message, uint16_t address, uint8_t sequence,
                                   int32_t delay_ms, uint64_t now_ms) {
    UECPMessage out;
    std::copy(message.begin(), message.end(), out.data.begin());
    out.length = static_cast<int32_t>(message.size());
    out.address = address;
    OutgoingFrame frame;
    frame.delay_ms = delay_ms;
    frame.bytes.resize(Uecp::kMaxStuffedFrame);
    frame.bytes.resize(static_cast<size_t>(BuildFrame(out, sequence, frame.bytes.data())));

    if (faults_.DamagesFrame(frame.bytes)) {
        RecordLocked(JournalEntry("fault").Add("kind", "corrupt_crc").Add("seq", sequence), now_ms);
    }
    return frame;
}

}  // namespace sim
