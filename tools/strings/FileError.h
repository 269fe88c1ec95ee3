#pragma once

#include <stdexcept>
#include <string>

// A file that could not be used, raised by StringManager::LoadFromFile. It is the only
// exception of the support library; whoever calls LoadFromFile catches it, so it never
// leaves the caller's layer.
class FileError : public std::runtime_error {
public:
    enum class Cause { kFileNotFound };

    FileError(Cause cause, std::string file_name)
        : std::runtime_error("string table not found: " + file_name),
          cause_(cause),
          file_name_(std::move(file_name)) {}

    Cause GetCause() const { return cause_; }
    const std::string& GetFileName() const { return file_name_; }

private:
    Cause cause_;
    std::string file_name_;
};
