#pragma once

#include <cstdint>

// Numbers of the device's data items and messages that the update job uses.
constexpr uint32_t DATA_ID_SERIAL_NO = 20;
constexpr uint32_t DATA_ID_FW_START = 2000002;
constexpr uint32_t DATA_ID_FW_STATUS = 2000003;
constexpr uint32_t DATA_ID_FW_FINISH = 2000004;
constexpr uint32_t DATA_ID_FW_IMAGE = 2000007;
constexpr uint32_t MSG_ID_REBOOT = 101;
