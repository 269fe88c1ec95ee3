#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ProgramPath.h"
#include "tests/support/TempFolder.h"

namespace testing_support {

// The shared temporary folder, under the name these tests know.
using testsupport::TempFolder;

// Places "the program" in a folder for the lifetime of the object.
class ProgramIn {
public:
    explicit ProgramIn(const std::filesystem::path& folder, const std::string& name = "ZelFirmwareUpdate2") {
        platform::SetProgramPath((folder / name).string());
    }
    ~ProgramIn() { platform::SetProgramPath(""); }
    ProgramIn(const ProgramIn&) = delete;
    ProgramIn& operator=(const ProgramIn&) = delete;
};

inline std::string ReadAll(const std::string& file_name) {
    std::ifstream file(file_name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteAll(const std::string& file_name, const std::string& content) {
    std::ofstream(file_name, std::ios::binary) << content;
}

}  // namespace testing_support
