/*
 * Reads a whole regular file into a string under a size limit, which is checked before and after
 * the read. The text is cleared first and set only after a successful read, so a refusal leaves it
 * empty.
 */
#include "cli/minisign/SmallTextFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

std::string ReadSmallTextFile(const std::string& path, int64_t max_bytes, std::string& text) {
    text.clear();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    if (info.st_size > max_bytes) {
        return "larger than " + std::to_string(max_bytes) + " bytes";
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    // The test is on file and not on content: inserting an empty file sets the failure flag of
    // content, yet an empty file is a valid read that gives empty text.
    if (!file) {
        return std::strerror(errno);
    }
    text = content.str();
    // It may have grown since stat.
    if (static_cast<int64_t>(text.size()) > max_bytes) {
        text.clear();
        return "larger than " + std::to_string(max_bytes) + " bytes";
    }
    return {};
}
