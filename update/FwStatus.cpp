#include "update/FwStatus.h"

#include <cstdio>

#include "uecp/core/BigEndian.h"
#include "update/FwImageInfo.h"

namespace {

int32_t SignedWord(const uint8_t* bytes) {
    return static_cast<int32_t>(Uecp::LoadBe32(bytes));
}

std::string PercentText(const char* format, int32_t percent) {
    char text[64];
    std::snprintf(text, sizeof(text), format, percent);
    return text;
}

}  // namespace

FwStatus FwStatus::Decode(const uint8_t* bytes) {
    FwStatus status;
    status.firstWord = Uecp::LoadBe32(bytes);
    status.totalSize = SignedWord(bytes + 4);
    status.receivedSize = SignedWord(bytes + 8);
    status.fourthWord = Uecp::LoadBe32(bytes + 12);
    status.state = SignedWord(bytes + 16);
    status.errorCode = SignedWord(bytes + 20);
    status.flashProgress = Uecp::LoadBe32(bytes + 24);
    return status;
}

int32_t ProgressPercent(int32_t part, int32_t total) {
    if (total == 0) {
        return 0;
    }
    // The product wraps as 32-bit arithmetic does; the quotient is formed in 64 bits so that
    // a device reporting INT32_MIN x 100 / -1 cannot trap the division.
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(part) * 100));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(product) / total));
}

// device-fields: status.state, status.total, status.flash-progress: texts only; a state
// without a name reads "?", a total of 0 gives 0%.
std::string ProgressText(const FwStatus& status, uint32_t image_id) {
    switch (status.state) {
        case FW_STATE_WAITING:
            return "waiting";
        case FW_STATE_RECEIVING:
            return PercentText("sending data: %d%%", ProgressPercent(status.receivedSize, status.totalSize));
        case FW_STATE_RECEIVED:
            return "image transfer completed.";
        case FW_STATE_FLASHING:
            if (image_id == kFpgaImageId && (status.flashProgress & FwStatus::kErasingFlag) != 0) {
                const auto erased = static_cast<int32_t>(status.flashProgress & ~FwStatus::kErasingFlag);
                return PercentText("erasing FPGA chip: %d%%", ProgressPercent(erased, status.totalSize));
            }
            return PercentText("writing to flash: %d%%",
                               ProgressPercent(static_cast<int32_t>(status.flashProgress), status.totalSize));
        case FW_STATE_COMPLETED:
            return "flashing completed.";
        default:
            return "?";
    }
}

FwHeldImage CompareHeldImage(int64_t received_bytes, int64_t total_bytes, int64_t image_bytes) {
    // device-fields: status.total: the image's size or 0; any other total proves another image.
    if (total_bytes != 0 && total_bytes != image_bytes) {
        return FwHeldImage::kOtherTotal;
    }
    // device-fields: status.received: the image bytes the device holds so far.
    if (received_bytes < image_bytes) {
        return FwHeldImage::kBytesMissing;
    }
    return received_bytes > image_bytes ? FwHeldImage::kBytesBeyond : FwHeldImage::kWhole;
}

FwFinishStep DecideFinish(const FwStatus& status, uint32_t image_bytes) {
    const FwHeldImage held = CompareHeldImage(status.receivedSize, status.totalSize, image_bytes);
    // device-fields: status.total (the image's size or 0): another size proves another image.
    if (held == FwHeldImage::kOtherTotal) {
        return FwFinishStep::kRefuse;
    }
    // device-fields: status.state, status.received, status.count-moment. Only a device still
    // waiting or receiving with bytes missing proves a byte missing, and it may count the last
    // chunk late. Any other state (one the protocol does not name too), or more bytes than the
    // image, proves nothing missing: the finish item goes out as the protocol sends it.
    const bool still_receiving = status.state == FW_STATE_WAITING || status.state == FW_STATE_RECEIVING;
    return still_receiving && held == FwHeldImage::kBytesMissing ? FwFinishStep::kReadAgain
                                                                 : FwFinishStep::kFinish;
}

std::string IncompleteImageText(const FwStatus& status, uint32_t image_bytes) {
    char text[128];
    switch (CompareHeldImage(status.receivedSize, status.totalSize, image_bytes)) {
        case FwHeldImage::kWhole:
            return {};
        case FwHeldImage::kBytesMissing:
        case FwHeldImage::kBytesBeyond:
            std::snprintf(text, sizeof(text), "device holds %d of %u bytes of the image: not finished",
                          status.receivedSize, image_bytes);
            break;
        case FwHeldImage::kOtherTotal:
            std::snprintf(text, sizeof(text), "device expects an image of %d bytes, not %u: not finished",
                          status.totalSize, image_bytes);
            break;
    }
    return text;
}
