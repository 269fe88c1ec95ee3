/*
 * Drives one simulated device in process, with complete request frames and a clock that moves when
 * the test changes it. A test fills in options_ first; the first Device() call then builds the
 * device from them, and the helpers hand it frames and decode what comes back. Upload, ReadStatus
 * and VersionOf all go through Call, so each request they send uses up one number of sequence_.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/FunctionCatalog.h"
#include "sim/SimDevice.h"
#include "tests/sim/SimTestPeer.h"
#include "uecp/core/BigEndian.h"

namespace sim {

// One device driven frame by frame on a clock the test moves.
class SimDeviceTest : public testing::Test {
protected:
    SimDeviceTest() { options_.reboot_ms = 500; }

    // Built on first use, so faults and times must be in options_ before anything reaches
    // Device(), SendNext and Call included. The clock reads now_ms_ through this, so a later
    // change to it is seen.
    SimDevice& Device() {
        if (!device_) {
            device_ = std::make_unique<SimDevice>(0, options_, journal_, [this] { return now_ms_; });
        }
        return *device_;
    }

    // Leaves sequence_ as it is, unlike SendNext, so two frames built in a row carry the same
    // number.
    std::vector<uint8_t> Frame(const CUECP::CuecpFunction& function) {
        return simtest::FrameOf(simtest::RequestMessage(function), sequence_);
    }

    DeviceResponse SendNext(const CUECP::CuecpFunction& function) {
        const std::vector<uint8_t> frame = simtest::FrameOf(simtest::RequestMessage(function), sequence_++);
        return Device().HandleFrame(frame.data(), static_cast<int32_t>(frame.size()));
    }

    // Acknowledgement code of a one-element request, and the answer decoded into function.
    int Call(CUECP::CuecpFunction& function) {
        const auto frames = simtest::ParseAll(SendNext(function));
        // -1 lies outside the one-byte range of acknowledgement codes, so silence cannot pass for
        // a refusal.
        if (frames.empty() || frames[0]->Data()[0] != Uecp::kMecAck) {
            return -1;
        }
        if (frames.size() > 1) {
            EXPECT_EQ(simtest::DecodeAnswer(function, *frames[1]), Result::kOk);
        }
        return frames[0]->Data()[1];
    }

    void Upload(uint32_t image_id, uint32_t flash_address, const std::vector<uint8_t>& image) {
        ASSERT_EQ(Call(*simtest::DataWrite(simtest::kItemFwStart, {})), 0);
        // 1000 bytes go out at offsets 0, 204, 408, 612 and 816, which makes seven requests with
        // start and finish.
        for (uint32_t offset = 0; offset < image.size(); offset += 204) {
            const auto item = simtest::ChunkItem(image_id, static_cast<uint32_t>(image.size()), offset,
                                                 flash_address, image);
            ASSERT_EQ(Call(*simtest::DataWrite(simtest::kItemFwImage, item)), 0);
        }
        ASSERT_EQ(Call(*simtest::DataWrite(simtest::kItemFwFinish, simtest::Be32(image_id))), 0);
    }

    DeviceStatusRecord ReadStatus() {
        auto read = simtest::DataRead(simtest::kItemFwStatus, 28);
        EXPECT_EQ(Call(*read), 0);
        const CUECP::CuecpParam* data = CUECP::CuecpFunction::FindParam("data", read->GetRetParams());
        EXPECT_EQ(data->GetSize(), kStatusRecordBytes);
        DeviceStatusRecord status;
        status.state = static_cast<FwState>(Uecp::LoadBe32(data->GetData() + 16));
        status.error_code = static_cast<int32_t>(Uecp::LoadBe32(data->GetData() + 20));
        status.flash_progress = Uecp::LoadBe32(data->GetData() + 24);
        return status;
    }

    // The version function's value for one image ("ARM", "DSP"...).
    uint32_t VersionOf(const std::string& image) {
        auto read = CUECP::CreateFunction(CUECP::FunctionCode::kFwVersion, CUECP::FunctionType::Get);
        EXPECT_EQ(CUECP::CuecpFunction::FindParam("index", read->GetOutParams())->SetText(image),
                  CUECP::ParamResult::Ok);
        EXPECT_EQ(Call(*read), 0);
        return CUECP::CuecpFunction::FindParam("value", read->GetRetParams())->GetLong();
    }

    DeviceOptions options_;
    Journal journal_;
    uint64_t now_ms_ = 1000;
    uint8_t sequence_ = 0;
    // Declared last and so destroyed first, while the journal and the clock value it was given
    // still exist.
    std::unique_ptr<SimDevice> device_;
};

}  // namespace sim
