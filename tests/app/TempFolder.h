#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ProgramPath.h"

namespace testing_support {

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zel_app_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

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
