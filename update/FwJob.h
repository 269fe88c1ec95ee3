#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One image slot's update job. A value-initialised record is zero-filled, as the batch starts
// it. The batch fills host, imagePath, slot, port and isLastSlot before the job starts; the
// worker writes serialNo and succeeded, which others read only after the worker has ended.
struct FwJob {
    static constexpr size_t kHostChars = 256;  // with the terminating NUL
    static constexpr size_t kPathChars = 256;
    static constexpr size_t kSerialNoChars = 32;
    static constexpr int32_t kNoSlot = -1;  // the slot takes no part in the batch

    char host[kHostChars] = {};
    char imagePath[kPathChars] = {};
    int32_t slot = 0;        // 0..3, see FwImageInfo
    int32_t port = 0;        // 0..65535
    int32_t isLastSlot = 0;  // 1: the highest ticked slot, the reboot question follows it
    int32_t succeeded = 0;
    char serialNo[kSerialNoChars] = {};

    // Store the text with its NUL; false (field unchanged) when it does not fit.
    bool SetHost(std::string_view text);
    bool SetImagePath(std::string_view text);

    // The fields as text, never reading past their end even without a NUL.
    std::string_view Host() const;
    std::string_view ImagePath() const;
    std::string_view SerialNo() const;
};
