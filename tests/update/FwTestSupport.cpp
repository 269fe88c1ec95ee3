/*
 * Gives the update tests a scripted device, a recording observer and a fake operator. Recorded
 * frames are decoded back into catalog functions so that tests can check fields by name, and
 * answers are encoded from the same catalog. DataDevice() combines acknowledgements and item
 * answers into a peer script, and ReportingDevice() builds on it with a serial number and a fixed
 * status record. The observer collects the notifications of a job under one mutex, and its wait
 * methods sleep on one condition variable until the recorded history meets their condition.
 */
#include "tests/update/FwTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include "catalog/FunctionCatalog.h"
#include "catalog/ParamCodec.h"
#include "uecp/core/BigEndian.h"
#include "uecp/core/UecpFrame.h"
#include "update/FwDeviceItems.h"
#include "update/FwStatus.h"

namespace fwtest {

using CUECP::CuecpFunction;
using CUECP::FunctionType;

// Repeats the pattern from its start and cuts the last round short: five bytes of {A, B, C} are A
// B C A B. The pattern must not be empty, because its size is the divisor.
std::vector<uint8_t> Pattern(size_t count, const std::vector<uint8_t>& pattern) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = pattern[i % pattern.size()];
    }
    return bytes;
}

// Returns null for a frame that is too short, is not maker specific, names an unknown function or
// has parameters that do not decode.
std::unique_ptr<CuecpFunction> DecodeRequest(const PeerFrame& frame) {
    const std::vector<uint8_t>& message = frame.message;
    // The size is checked first, so the header bytes read here and below exist.
    if (message.size() < static_cast<size_t>(Uecp::kMakerHeaderLength) ||
        message[0] != Uecp::kMecMakerSpecific) {
        return nullptr;
    }
    // A request that wants an answer is a Get, any other a Set. The type picks the parameter list
    // used for decoding.
    const FunctionType type =
        message[Uecp::kMakerOffsetAnswerFlag] != 0 ? FunctionType::Get : FunctionType::Set;
    std::unique_ptr<CuecpFunction> function =
        CUECP::CreateFunction(message[Uecp::kMakerOffsetFunction], type);
    // The parameters start right after the header and take the rest of the message. They go into
    // the out parameters, the list that a sender fills.
    if (function == nullptr ||
        CUECP::DecodeParams(function->GetOutParams(), message.data() + Uecp::kMakerHeaderLength,
                            static_cast<int32_t>(message.size()) - Uecp::kMakerHeaderLength) != Result::kOk) {
        return nullptr;
    }
    return function;
}

// The name must be an out parameter of the function, because the result of the search is
// dereferenced directly.
uint32_t LongOf(const CuecpFunction& function, const char* name) {
    return CuecpFunction::FindParam(name, function.GetOutParams())->GetLong();
}

std::vector<uint8_t> BytesOf(const CuecpFunction& function, const char* name) {
    const CUECP::CuecpParam* param = CuecpFunction::FindParam(name, function.GetOutParams());
    const uint8_t* data = param->GetData();
    // A parameter without data gives an empty vector, so no range is built from a null pointer.
    return data == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + param->GetSize());
}

// Drops undecodable frames, other functions and the other type, but keeps the sending order, so
// tests can count and index the data requests alone.
std::vector<std::unique_ptr<CuecpFunction>> DataRequests(const std::vector<PeerFrame>& frames,
                                                         FunctionType type) {
    std::vector<std::unique_ptr<CuecpFunction>> requests;
    for (const PeerFrame& frame : frames) {
        std::unique_ptr<CuecpFunction> function = DecodeRequest(frame);
        if (function != nullptr && function->GetMec() == CUECP::FunctionCode::kZelData &&
            function->GetType() == type) {
            requests.push_back(std::move(function));
        }
    }
    return requests;
}

// The length field is taken from the caller, not from the data, so a test can build an answer that
// announces 12 bytes and carries 10.
std::vector<uint8_t> DataAnswer(uint32_t data_id, uint8_t length, const std::vector<uint8_t>& data,
                                uint32_t offset) {
    const std::unique_ptr<CuecpFunction> function =
        CUECP::CreateFunction(CUECP::FunctionCode::kZelData, FunctionType::Get);
    // The return parameters of a Get are what a device sends back; only their encoded bytes are
    // returned, without a header.
    const auto& answer = function->GetRetParams();
    CuecpFunction::FindParam("address", answer)->SetLong(0);
    CuecpFunction::FindParam("data_id", answer)->SetLong(data_id);
    CuecpFunction::FindParam("offset", answer)->SetLong(offset);
    CuecpFunction::FindParam("length", answer)->SetByte(length);
    CuecpFunction::FindParam("data", answer)->SetBytes(data.data(), static_cast<int32_t>(data.size()));
    const ByteBuffer bytes = CUECP::EncodeParams(answer);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Size());
}

ScriptedPeer::Script DataDevice(std::function<std::vector<uint8_t>(uint32_t data_id)> item_answer,
                                std::function<uint8_t(const PeerFrame&)> ack_code) {
    // Both functions are copied into the script, but whatever they capture by reference must live
    // as long as the script is used.
    return [item_answer, ack_code](const PeerFrame& request) {
        // Called exactly once per request, which callers rely on to count requests. Without a
        // function, each request is acknowledged.
        const uint8_t code = ack_code ? ack_code(request) : Uecp::kAckPositive;
        std::vector<PeerReply> replies{{ScriptedPeer::Ack(code)}};
        const std::unique_ptr<CuecpFunction> function = DecodeRequest(request);
        // The acknowledgement goes first. Data follows only a Get that was acknowledged
        // positively; a Set or a refused request gets nothing more.
        if (code == Uecp::kAckPositive && function != nullptr && function->GetType() == FunctionType::Get) {
            replies.push_back(
                {ScriptedPeer::MakerAnswer(request, item_answer(LongOf(*function, "data_id")))});
        }
        return replies;
    };
}

std::vector<uint8_t> StatusRecord(uint32_t image_id, uint32_t total_bytes, uint32_t received_bytes,
                                  int32_t state) {
    // The fourth word, the error code and the flash progress stay 0, so the record reports no
    // device error.
    std::vector<uint8_t> record(FwStatus::kBytes, 0);
    Uecp::StoreBe32(record.data(), image_id);
    Uecp::StoreBe32(record.data() + 4, total_bytes);
    Uecp::StoreBe32(record.data() + 8, received_bytes);
    Uecp::StoreBe32(record.data() + 16, static_cast<uint32_t>(state));
    return record;
}

ScriptedPeer::Script ReportingDevice(const std::vector<uint8_t>& record) {
    // Holds a copy of the record and answers every poll with it, so the reported state never
    // advances. Any data id other than the serial number gets this record.
    return DataDevice([record](uint32_t data_id) {
        if (data_id == DATA_ID_SERIAL_NO) {
            const std::string serial = "005.000001";
            return DataAnswer(data_id, static_cast<uint8_t>(serial.size()),
                              std::vector<uint8_t>(serial.begin(), serial.end()));
        }
        return DataAnswer(data_id, FwStatus::kBytes, record);
    });
}

void RecordingObserver::OnThreadState(FwThreadState state) {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        states_.push_back(state);
    }
    // Notifies after the lock is released, so a woken waiter can take the mutex at once.
    changed_.notify_all();
}

void RecordingObserver::OnMessageAdded() {
    Hook hook;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // Compares for equality with a growing counter, so the hook runs for that one message
        // only.
        if (++messages_ == hook_message_) {
            hook = message_hook_;
        }
    }
    // Runs without the lock, because a hook that calls back into this observer would otherwise
    // deadlock on the mutex.
    if (hook) {
        hook();
    }
}

void RecordingObserver::OnProgress(const FwProgress& progress) {
    Hook hook;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // Only changes of phase are recorded, so repeated reports do not lengthen the list.
        const bool phase_changed = phases_.empty() || phases_.back() != progress.phase;
        if (phase_changed) {
            phases_.push_back(progress.phase);
        } else if (progress.phase == FwPhase::kFlashing && ++flash_polls_ == hook_poll_) {
            hook = poll_hook_;
        }
        bytes_sent_ = progress.bytesSent;
    }
    changed_.notify_all();
    if (hook) {
        hook();
    }
}

// Holds one hook at a time. It must be set before that message arrives, because a number already
// passed is never matched again.
void RecordingObserver::OnMessageNumber(int32_t number, Hook hook) {
    const std::lock_guard<std::mutex> guard(mutex_);
    hook_message_ = number;
    message_hook_ = std::move(hook);
}

void RecordingObserver::OnFlashPoll(int32_t number, Hook hook) {
    const std::lock_guard<std::mutex> guard(mutex_);
    hook_poll_ = number;
    poll_hook_ = std::move(hook);
}

bool RecordingObserver::WaitEnded(int32_t timeout_ms) {
    std::unique_lock<std::mutex> guard(mutex_);
    // The condition looks at the recorded states, so an end reported before the wait began is seen
    // too. False means that the time ran out.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                             [this] { return !states_.empty() && states_.back() == FwThreadState::kEnd; });
}

bool RecordingObserver::WaitForPhase(FwPhase phase, int32_t timeout_ms) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this, phase] {
        // Searches the whole history, so a phase the job has already left still counts as reached.
        return std::find(phases_.begin(), phases_.end(), phase) != phases_.end();
    });
}

bool RecordingObserver::WaitFlashPolls(int32_t count, int32_t timeout_ms) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                             [this, count] { return flash_polls_ >= count; });
}

// Returns a copy made under the lock, so the caller can read it while the job goes on reporting.
std::vector<FwThreadState> RecordingObserver::States() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return states_;
}

std::vector<FwPhase> RecordingObserver::Phases() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return phases_;
}

uint32_t RecordingObserver::LastBytesSent() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return bytes_sent_;
}

bool FakeOperator::ConfirmReboot(std::string_view question) {
    const std::lock_guard<std::mutex> guard(mutex_);
    // Stores its own string, because the view may not outlive the call.
    questions_.emplace_back(question);
    return answer_;
}

std::vector<std::string> FakeOperator::Questions() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return questions_;
}

}  // namespace fwtest
