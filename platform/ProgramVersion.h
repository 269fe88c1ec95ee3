#pragma once

#include <string>
#include <string_view>

namespace platform {

// "NAME VERSION (BUILD TYPE)", the line each program prints for --version; the version and
// build type are the build's own.
std::string VersionText(std::string_view program_name);

}  // namespace platform
