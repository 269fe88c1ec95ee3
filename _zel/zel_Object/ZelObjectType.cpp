/*
 * Maps type codes to fixed names. The names are part of the stored data as well as trace text:
 * ZelObject writes them to streams and compares them on reading. Changing one therefore makes
 * objects stored under the old name fail with ZelResult::kStreamMismatch.
 */
#include "_zel/zel_Object/ZelObjectType.h"

#include <array>
#include <cstddef>

namespace {

// Indexed directly by type code, so the order must follow ZelType and a new type needs its name at
// the matching place. Too many entries do not compile, but a missing one goes unnoticed and leaves
// a null pointer at the end.
constexpr std::array<const char*, ZelType::kLast + 1> kTypeNames = {
    "ZelUnknown",
    "ZelObject",
    "ZelApplication",
    "ZelThread",
    "ZelMessageThread",
    "ZelWatchDog",
    "ZelMutex",
    "ZelEventGroup",
    "ZelTimer",
    "ZelMessageTimer",
    "ZelMemBuffer",
    "ZelStream",
    "ZelMemStream",
    "ZelRingBuffer",
    "ZelTcpServer",
    "ZelTcpServerAcceptThread",
    "ZelTcpServerClient",
    "ZelUecpTcpServer",
    "ZelUecpTcpServerClient",
    "ZelUecpMessageHandler",
    "ZelSnmp",
    "ZelSntp",
    "ZelLcdDisplay",
    "ZelJogDial",
    "ZelMultiJogDial",
    "ZelTuner",
    "ZelHpi",
    "ZelHpi2",
    "ZelDsp",
    "ZelTms320C6000",
    "ZelI2C",
    "ZelMenuManager",
    "ZelMenu",
    "ZelMenuItem",
    "ZelDataMenuItem",
    "ZelReadOnlyNumberMenuItem",
    "ZelReadOnlyTextMenuItem",
    "ZelReadOnlyScrollTextMenuItem",
    "ZelNumberMenuItem",
    "ZelBigNumberMenuItem",
    "ZelNumberArrayMenuItem",
    "ZelBarMenuItem",
    "ZelIpAddressMenuItem",
    "ZelComboMenuItem",
    "ZelComboArrayMenuItem",
    "ZelDataFormatter",
    "ZelUserInterface",
    "ZelDataManager",
    "ZelStorage",
    "ZelCli",
    "ZelHttp",
    "ZelFtp",
    "ZelEmail",
    "ZelSdCard",
    "ZelRdsTcpServer",
    "ZelRdsTcpServerClient",
    "ZelAlarmManager",
    "ZelAlarmLog",
    "ZelFlash",
    "ZelSpi",
    "ZelRamDsik",
};

}  // namespace

const char* GetTypeName(ZelObjectType type) {
    // Keeps the index inside the table. All codes out of range share one name, so a comparison by
    // name cannot tell them apart. The result is a string literal in either case, valid for the
    // whole run and not to be freed.
    if (type < ZelType::kUnknown || type > ZelType::kLast) {
        return "ZelNotDefined";
    }
    return kTypeNames[static_cast<size_t>(type)];
}
