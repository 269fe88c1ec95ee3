#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalog/CuecpFunction.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "update/FwObserver.h"
#include "update/FwOperator.h"

namespace fwtest {

// A directory of its own for one test, removed with everything in it.
using TempDir = testsupport::TempFolder;

// count bytes repeating pattern.
std::vector<uint8_t> Pattern(size_t count, const std::vector<uint8_t>& pattern);

// The catalog function a maker-specific request frame calls, its request parameters decoded;
// null for any other frame.
std::unique_ptr<CUECP::CuecpFunction> DecodeRequest(const PeerFrame& frame);
uint32_t LongOf(const CUECP::CuecpFunction& function, const char* name);
std::vector<uint8_t> BytesOf(const CUECP::CuecpFunction& function, const char* name);
// The "ZEL_DATA" set and get requests among the frames, in order.
std::vector<std::unique_ptr<CUECP::CuecpFunction>> DataRequests(const std::vector<PeerFrame>& frames,
                                                                CUECP::FunctionType type);

// Result bytes of a "ZEL_DATA" answer whose "length" and "data" may disagree.
std::vector<uint8_t> DataAnswer(uint32_t data_id, uint8_t length, const std::vector<uint8_t>& data,
                                uint32_t offset = 0);
// A device on the scripted peer: acknowledges every request with ack_code and answers every
// "ZEL_DATA" get with the result bytes item_answer gives for the data id.
ScriptedPeer::Script DataDevice(std::function<std::vector<uint8_t>(uint32_t data_id)> item_answer,
                                std::function<uint8_t(const PeerFrame&)> ack_code = nullptr);

// A status record naming the image, its total and received bytes and the state; the other
// words 0.
std::vector<uint8_t> StatusRecord(uint32_t image_id, uint32_t total_bytes, uint32_t received_bytes,
                                  int32_t state);
// A device with the serial number 005.000001 whose every status read gives the record.
ScriptedPeer::Script ReportingDevice(const std::vector<uint8_t>& record);

// Records what a job reports; tests wait on it.
class RecordingObserver : public FwObserver {
public:
    using Hook = std::function<void()>;

    void OnThreadState(FwThreadState state) override;
    void OnMessageAdded() override;
    void OnProgress(const FwProgress& progress) override;

    // Runs on the worker when the message with that number (from 1) is added.
    void OnMessageNumber(int32_t number, Hook hook);
    // Runs on the worker at the given status poll while the device flashes (from 1).
    void OnFlashPoll(int32_t number, Hook hook);

    bool WaitEnded(int32_t timeout_ms = kWaitMs);
    // True once the job has entered the phase.
    bool WaitForPhase(FwPhase phase, int32_t timeout_ms = kWaitMs);
    bool WaitFlashPolls(int32_t count, int32_t timeout_ms = kWaitMs);
    std::vector<FwThreadState> States() const;
    std::vector<FwPhase> Phases() const;
    uint32_t LastBytesSent() const;

    static constexpr int32_t kWaitMs = 30000;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FwThreadState> states_;
    std::vector<FwPhase> phases_;  // every change of phase
    int32_t messages_ = 0;
    int32_t flash_polls_ = 0;
    uint32_t bytes_sent_ = 0;
    int32_t hook_message_ = 0;
    Hook message_hook_;
    int32_t hook_poll_ = 0;
    Hook poll_hook_;
};

// How the stand-in operator answers the reboot question.
enum class RebootAnswer { kNo, kYes };

class FakeOperator : public FwOperator {
public:
    explicit FakeOperator(RebootAnswer answer) : answer_(answer == RebootAnswer::kYes) {}
    bool ConfirmReboot(std::string_view question) override;

    std::vector<std::string> Questions() const;

private:
    const bool answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> questions_;
};

}  // namespace fwtest
