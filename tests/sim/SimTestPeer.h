#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "catalog/CuecpFunction.h"
#include "io/AutoFrameBuffer.h"
#include "io/FrameReader.h"
#include "sim/PosixLink.h"
#include "sim/SimDevice.h"
#include "uecp/core/FrameData.h"
#include "uecp/core/UecpFrame.h"

// The requesting side for the simulator's tests, built from the frame codec and the catalog.
namespace simtest {

constexpr uint32_t kItemSerialNo = 20;
constexpr uint32_t kItemFwStart = 2000002;
constexpr uint32_t kItemFwStatus = 2000003;
constexpr uint32_t kItemFwFinish = 2000004;
constexpr uint32_t kItemFwImage = 2000007;
constexpr uint32_t kMessageReboot = 101;

// The maker-specific message that executes the function: header, then its request body.
enum class Addressing { kGeneric, kDeviceSpecific };
std::vector<uint8_t> RequestMessage(const CUECP::CuecpFunction& function,
                                    uint16_t device_type = Uecp::kGenericDeviceType,
                                    Addressing addressing = Addressing::kGeneric);
std::vector<uint8_t> FrameOf(const std::vector<uint8_t>& message, uint8_t sequence);
// The same frame with the wildcard value in its CRC field, or with a wrong CRC.
std::vector<uint8_t> WithCrc(const std::vector<uint8_t>& frame, CrcRewrite rewrite);

std::unique_ptr<CUECP::CuecpFunction> DataWrite(uint32_t data_id, const std::vector<uint8_t>& bytes);
std::unique_ptr<CUECP::CuecpFunction> DataRead(uint32_t data_id, uint8_t length);
std::unique_ptr<CUECP::CuecpFunction> PostMessage(uint32_t message_id);
std::vector<uint8_t> ChunkItem(uint32_t image_id, uint32_t total, uint32_t offset, uint32_t flash_address,
                               const std::vector<uint8_t>& image);
std::vector<uint8_t> Be32(uint32_t value);

std::vector<std::unique_ptr<FrameData>> ParseAll(const sim::DeviceResponse& response);
// Decodes the result bytes behind the function's return offset into its answer parameters.
ResultCode DecodeAnswer(CUECP::CuecpFunction& function, const FrameData& answer);

// A blocking client on a TCP port or a serial line that reads whole frames.
class StreamClient : public FrameReader {
public:
    static std::unique_ptr<StreamClient> ConnectTcp(uint16_t port);
    static std::unique_ptr<StreamClient> OpenLine(const std::string& path);

    bool Send(const std::vector<uint8_t>& bytes);
    // The next frame, or null after timeout_ms or when the peer closed.
    std::unique_ptr<FrameData> NextFrame(int timeout_ms);
    // True once the peer closed the connection within timeout_ms.
    bool WaitClosed(int timeout_ms);
    // One exchange with the next sequence number: the acknowledgement code (-1 when none
    // came), and for a get function its answer decoded into the return parameters.
    int Call(CUECP::CuecpFunction& function, int timeout_ms = 2000);

    void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* from) override;

private:
    explicit StreamClient(sim::UniqueFd fd) : fd_(std::move(fd)), assembler_(this) {}

    sim::UniqueFd fd_;
    AutoFrameBuffer assembler_;
    std::deque<std::unique_ptr<FrameData>> frames_;
    bool closed_ = false;
    uint8_t sequence_ = 0;
};

}  // namespace simtest
