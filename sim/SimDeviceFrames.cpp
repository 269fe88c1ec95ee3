// The device's frame handling: a received frame's elements, their acknowledgements and answers,
// and the frames that carry them.
#include <memory>

#include "catalog/FunctionCatalog.h"
#include "catalog/ParamCodec.h"
#include "sim/SimDevice.h"
#include "uecp/core/UecpFrame.h"

namespace sim {
namespace {

using CUECP::CuecpFunction;
using CUECP::CuecpParam;
using CUECP::FunctionType;

namespace Code {
// Execute handles these three codes itself, so they do not reach the stored settings' general
// path.
constexpr uint8_t kDefaultSettings = 88;
constexpr uint8_t kWarmstart = 93;
constexpr uint8_t kColdstart = 96;
}  // namespace Code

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
                // Parameters that are not numbers have no span to check here.
                continue;
        }
        if (param->CheckValue(number) != CUECP::ParamResult::Ok) {
            return false;
        }
    }
    return true;
}

// Joins the parameters for the journal in list order, in the form "a=1, b=2"; an empty list gives
// an empty text.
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

// Turns one raw frame into the model's reply: check the frame, run its elements in order while
// collecting their acknowledgement groups and answers, then build the frames. It takes the lock
// itself and holds it to the end, so the helpers it calls must not lock.
DeviceResponse SimDevice::ModelResponse(const uint8_t* raw, int32_t length) {
    std::lock_guard lock(mutex_);
    const uint64_t now_ms = clock_();
    // Comes before the online check so that a frame arriving after the reboot time finds the
    // device back, even if Tick has not run since.
    AdvanceLocked(now_ms);
    DeviceResponse response;
    // Silent and not journalled. The upper limit also keeps the frame within the unstuffing buffer
    // below.
    if (!online_ || length < Uecp::kFrameOverhead || length > Uecp::kMaxStuffedFrame) {
        return response;
    }
    const std::unique_ptr<FrameData> frame = ParseFrame(raw, length);
    const uint8_t sequence = frame->sequence;
    // A damaged frame gets no acknowledgement, only a journal entry. If the checksum is wrong the
    // entry says crc_error, whether or not the frame is complete.
    if (!frame->crc_ok || !frame->complete) {
        RecordLocked(JournalEntry(frame->crc_ok ? "bad_frame" : "crc_error").Add("seq", sequence), now_ms);
        return response;
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> plain{};
    UnstuffFrame(raw, length, plain.data());
    // The address is sent high byte first, so bytes 0x12 0x34 give 0x1234. The frame is unstuffed
    // for this alone; MakeFrame puts the address into the replies unless an option sets another.
    const auto address =
        static_cast<uint16_t>((plain[Uecp::kOffsetAddress] << 8) | plain[Uecp::kOffsetAddress + 1]);

    // Asked after the checks, so only intact frames reach this fault, and before any element runs,
    // so a dropped request changes no settings and no transfer.
    if (faults_.DropsRequest()) {
        RecordLocked(JournalEntry("fault").Add("kind", "drop").Add("seq", sequence), now_ms);
        return response;
    }

    // A frame may carry several maker-specific elements; each gets its own acknowledgement group.
    std::vector<uint8_t> ack;
    // The groups of all elements share one acknowledgement frame, while each answer becomes a
    // frame of its own.
    std::vector<std::vector<uint8_t>> answers;
    bool stale_ack = false;
    const uint8_t* msg = frame->Data();
    const int32_t size = frame->Size();
    int32_t pos = 0;
    // The loop below does not run for an empty message, so its one refusal is added here.
    if (size == 0) {
        AppendAckGroup(ack, AckCode::kElementLength, NackExtraByte(sequence));
    }
    while (pos < size) {
        const std::optional<MakerElement> element = ReadMakerElement(msg + pos, size - pos);
        // Without a readable element there is no length to find the next one by, so the rest of
        // the message is given up. Elements before it have already run and keep their groups.
        if (!element) {
            const uint8_t code =
                msg[pos] == Uecp::kMecMakerSpecific ? AckCode::kElementLength : AckCode::kUnknownMessage;
            RecordLocked(JournalEntry("request").Add("seq", sequence).Add("mec", msg[pos]), now_ms);
            AppendAckGroup(ack, code, NackExtraByte(sequence));
            break;
        }
        ElementOutcome outcome = HandleElement(element->request, sequence, now_ms);
        AppendAckGroup(ack, outcome.ack_code, NackExtraByte(sequence));
        if (outcome.answer) {
            answers.push_back(std::move(*outcome.answer));
        }
        // With kSwallowReboot the request is still acknowledged as usual, but the device stays
        // online. As with the two flags below, one element is enough to set it for the whole
        // frame.
        response.reboot = response.reboot || (outcome.reboot && faults_.Options().lie != Lie::kSwallowReboot);
        response.close_connection = response.close_connection || outcome.close_connection;
        stale_ack = stale_ack || outcome.stale_ack;
        pos += element->length;
    }

    auto send_ack = [&] {
        // Returning before Next means a withheld acknowledgement uses up no sequence number.
        // Answers to other elements of the frame still go out.
        if (response.reboot && options_.freedoms.reboot_unacknowledged) {
            RecordLocked(JournalEntry("ack_withheld").Add("seq", sequence).Add("reason", "reboot"), now_ms);
            return;
        }
        const SentAck sent = faults_.Acknowledgement(ack, frame_counter_.Next(sequence), stale_ack);
        const int32_t delay_ms = faults_.AckDelayMs();
        response.frames.push_back(MakeFrame(sent.bytes, address, sent.sequence, delay_ms, now_ms));
        JournalEntry entry("ack");
        // The code is the message's second byte, so the entry shows one code even when the frame
        // carried several elements.
        entry.Add("seq", sent.sequence).Add("code", sent.bytes[1]).Add("delay_ms", delay_ms);
        if (sent.stale) {
            entry.Add("stale", int64_t{1});
        }
        RecordLocked(std::move(entry), now_ms);
    };
    auto send_answers = [&] {
        for (const std::vector<uint8_t>& answer : answers) {
            // Numbers are drawn as each frame is built, so they are taken in the order the frames
            // are sent, whichever of the two lambdas runs first.
            const uint8_t answer_sequence = frame_counter_.Next(sequence);
            const int32_t delay_ms = options_.freedoms.answer_delay_ms;
            response.frames.push_back(MakeFrame(answer, address, answer_sequence, delay_ms, now_ms));
            RecordLocked(JournalEntry("answer")
                             .Add("seq", answer_sequence)
                             .Add("code", answer[Uecp::kMakerHeaderLength - 1])
                             .Add("bytes", static_cast<int64_t>(answer.size()))
                             .Add("delay_ms", delay_ms),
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
    // Last, so that the replies are built and journalled before the device goes offline. The flag
    // in the response still tells HandleFrame that this request was answered.
    if (response.reboot) {
        StartReboot(now_ms);
    }
    return response;
}

// Runs one element. The checks go from the code to the device type, the layout and the values,
// since the parameters cannot be decoded before the function is known. The first failure sets the
// acknowledgement code and Execute is not called, so a request refused here changes nothing.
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
    // The request is recorded before NoteStatus so that its entry comes ahead of the state change
    // it caused.
    RecordLocked(std::move(entry), now_ms);
    NoteStatus(now_ms);

    // A refused read gets its acknowledgement only, with no answer frame.
    if (outcome.ack_code == AckCode::kOk && type == FunctionType::Get) {
        const ByteBuffer result = CUECP::EncodeParams(function->GetRetParams());
        // The identification answer tells the device's own type, low byte first.
        const bool identification =
            request.code == CUECP::FunctionCode::kCommonInfo && !request.device_specific;
        const uint16_t own_type = settings_.DeviceType();
        // A type of 0x1234 is sent as 0x34, then 0x12. Other answers repeat the two type bytes of
        // the request.
        outcome.answer =
            BuildMakerAnswer(request, identification ? static_cast<uint8_t>(own_type) : request.type_low,
                             identification ? static_cast<uint8_t>(own_type >> 8) : request.type_high,
                             result.Data(), result.Size());
    }
    return outcome;
}

// Carries out a request that passed the checks. Data items, messages, restarts and the return to
// defaults have their own branches; everything else is stored in or answered from the settings.
SimDevice::ElementOutcome SimDevice::Execute(CuecpFunction& function, JournalEntry& entry, uint64_t now_ms) {
    switch (function.GetMec()) {
        case CUECP::FunctionCode::kZelData:
            return HandleData(function, entry, now_ms);
        case CUECP::FunctionCode::kZelPostMessage:
            return HandleMessage(function, entry);
        case Code::kWarmstart:
        case Code::kColdstart: {
            ElementOutcome outcome;
            // Only marks the restart. Going offline here would come before the acknowledgement is
            // built.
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
        // A write is journalled with the values received. A read is journalled after Answer has
        // filled in the return parameters, as they hold nothing to show before that.
        entry.Add("params", ParamsText(function.GetOutParams()));
        settings_.Store(function);
    } else {
        // The uptime a device starts with counts until its first reboot.
        const DeviceFacts facts{now_ms - boot_ms_, boot_time_,
                                reboots_ == 0 ? uint64_t{options_.identity.uptime_start_s} : 0};
        // Booted at 5000 and asked at 12000, the device has been up for 7000 ms, to which the
        // configured starting uptime is handed over separately.
        settings_.Answer(function, facts);
        entry.Add("params", ParamsText(function.GetRetParams()));
    }
    return {};
}

// Gives the byte passed along with each acknowledgement group, whatever its code; no value means
// no extra byte. A kind outside the enumeration falls back to the sequence, like kSequence.
std::optional<uint8_t> SimDevice::NackExtraByte(uint8_t sequence) const {
    switch (options_.freedoms.nack_extra.kind) {
        case NackExtra::Kind::kSequence:
            return sequence;
        case NackExtra::Kind::kNone:
            return std::nullopt;
        case NackExtra::Kind::kValue:
            return options_.freedoms.nack_extra.value;
    }
    return sequence;
}

OutgoingFrame SimDevice::MakeFrame(const std::vector<uint8_t>& message, uint16_t address, uint8_t sequence,
                                   int32_t delay_ms, uint64_t now_ms) {
    UECPMessage out;
    // The message must fit the fixed data array of UECPMessage, as the copy does not check its
    // size.
    std::copy(message.begin(), message.end(), out.data.begin());
    out.length = static_cast<int32_t>(message.size());
    out.address = options_.freedoms.address.value_or(address);
    OutgoingFrame frame;
    frame.delay_ms = delay_ms;
    // BuildFrame writes into a buffer of the largest stuffed size and returns the length used, to
    // which the vector is then cut.
    frame.bytes.resize(Uecp::kMaxStuffedFrame);
    frame.bytes.resize(static_cast<size_t>(BuildFrame(out, sequence, frame.bytes.data())));

    const int32_t wildcard_every = options_.freedoms.wildcard_crc_every;
    // With 3, frames 3, 6 and 9 get the wildcard. The first test also keeps the remainder from
    // dividing by 0. The count covers acknowledgements and answers alike and is not reset by a new
    // connection or a reboot.
    if (wildcard_every > 0 && ++frames_built_ % static_cast<uint64_t>(wildcard_every) == 0) {
        std::vector<uint8_t> wildcard(Uecp::kMaxStuffedFrame);
        wildcard.resize(
            static_cast<size_t>(RewriteFrameCrc(frame.bytes.data(), static_cast<int32_t>(frame.bytes.size()),
                                                CrcRewrite::kWildcard, wildcard.data())));
        frame.bytes = std::move(wildcard);
    }
    // Applied last, to the bytes as they will be sent, so a wildcard rewrite cannot replace the
    // damage.
    if (faults_.DamagesFrame(frame.bytes)) {
        RecordLocked(JournalEntry("fault").Add("kind", "corrupt_crc").Add("seq", sequence), now_ms);
    }
    return frame;
}

}  // namespace sim
