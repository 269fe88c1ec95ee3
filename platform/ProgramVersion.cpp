/*
 * Joins the given name with the build's version and type macros.
 */
#include "platform/ProgramVersion.h"

namespace platform {

std::string VersionText(std::string_view program_name) {
    return std::string(program_name) + " " + ZEL_VERSION + " (" + ZEL_BUILD_TYPE + ")";
}

}  // namespace platform
