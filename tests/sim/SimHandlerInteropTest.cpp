/*
 * Runs the system's own message handler against the simulator over a loopback TCP connection, so
 * that both sides of the protocol are checked against each other. For each test the server is
 * started first, and the handler is then opened on the port the server reports. The tests go
 * through the handler's calls and look at its result codes, changing faults on the server's device
 * or waiting on the journal where the server's side matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "catalog/FunctionCatalog.h"
#include "io/TCP_ConnectionParams.h"
#include "sim/SimServer.h"
#include "tests/sim/SimTestPeer.h"
#include "uecp/CuecpMessageHandler.h"

namespace sim {
namespace {

constexpr int32_t kTimeoutMs = 3000;

// The system's own function call handler against the simulator over a real connection.
class SimHandlerInteropTest : public testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        // Port 0 lets the system pick a free one, so the real number has to be asked for with
        // Port(0) after Start.
        options.port = 0;
        options.device.reboot_ms = 50;
        server_ = std::make_unique<SimServer>(options, journal_);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        TCP_ConnectionParams params("127.0.0.1", server_->Port(0));
        params.connect_timeout = kTimeoutMs;
        params.read_timeout = kTimeoutMs;
        params.send_timeout = kTimeoutMs;
        handler_.SetTcpParams(params);
        ASSERT_EQ(handler_.Open(), Result::kOk);
    }

    // The order matters on the way down: the handler goes first, then the server, and last the
    // journal the server was given.
    Journal journal_;
    std::unique_ptr<SimServer> server_;
    CUECP::MessageHandler handler_;
};

TEST_F(SimHandlerInteropTest, SerialNumberIdentityAndDataItemsReadBack) {
    std::string serial;
    EXPECT_EQ(handler_.ReadSerialNumber(serial, 0), Result::kOk);
    EXPECT_EQ(serial, "005.000001");

    // A device-specific call first learns the type from the identification answer.
    std::array<uint8_t, 10> reply{};
    // Goes in as the room in reply and comes back as the number of bytes written, ten for the
    // serial number.
    int32_t capacity = static_cast<int32_t>(reply.size());
    EXPECT_EQ(handler_.CallFunction(CUECP::FunctionCode::kSerialNo, nullptr, 0, reply.data(), &capacity, 7,
                                    true, 0),
              Result::kOk);
    EXPECT_EQ(handler_.GetDeviceType(), DeviceOptions{}.device_type);
    EXPECT_EQ(capacity, 10);

    auto status = simtest::DataRead(simtest::kItemFwStatus, 28);
    EXPECT_EQ(handler_.Execute(status.get()), Result::kOk);
    EXPECT_EQ(CUECP::CuecpFunction::FindParam("data", status->GetRetParams())->GetSize(), kStatusRecordBytes);

    auto start = simtest::DataWrite(simtest::kItemFwStart, {});
    EXPECT_EQ(handler_.Execute(start.get()), Result::kOk);
}

TEST_F(SimHandlerInteropTest, NackFaultReachesTheCallerAsItsResultCode) {
    FaultOptions faults;
    faults.nacks.push_back({simtest::kItemFwStart, 3, 1});
    server_->Device(0).SetFaults(faults);
    auto start = simtest::DataWrite(simtest::kItemFwStart, {});
    // The device's code 3 arrives translated into a result code. The fault is set for one refusal,
    // so the same request succeeds the second time.
    EXPECT_EQ(handler_.Execute(start.get()), ResultFromAckCode(3));
    EXPECT_EQ(handler_.Execute(start.get()), Result::kOk);
}

TEST_F(SimHandlerInteropTest, RebootMessageIsAcknowledgedThenTheLinkDrops) {
    auto reboot = simtest::PostMessage(simtest::kMessageReboot);
    EXPECT_EQ(handler_.Execute(reboot.get()), Result::kOk);
    // Execute returns on the acknowledgement, which can be before the server has closed the link,
    // hence the wait. The ASSERT also keeps front() below from running on an empty list.
    ASSERT_TRUE(journal_.WaitFor([](const JournalEntry& entry) { return entry.event == "disconnect"; },
                                 std::chrono::milliseconds(kTimeoutMs)));
    EXPECT_EQ(journal_.Events("disconnect").front().Text("reason"), "reboot");
}

}  // namespace
}  // namespace sim
