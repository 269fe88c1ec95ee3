/*
 * Saves a flashed image through a temporary file in the same folder and reports success or failure
 * as a journal entry.
 */
#include "sim/FlashedImageWriter.h"

#include <filesystem>
#include <fstream>

namespace sim {

FlashedImageWriter::FlashedImageWriter(std::string folder, int32_t device_index)
    : folder_(std::move(folder)), device_index_(device_index) {}

std::optional<JournalEntry> FlashedImageWriter::Write(const FirmwareImage& image,
                                                      const std::vector<uint8_t>& bytes) const {
    if (folder_.empty()) {
        return std::nullopt;
    }
    namespace fs = std::filesystem;
    const fs::path path = fs::path(folder_) /
                          ("device" + std::to_string(device_index_) + "-" + std::string(image.name) + ".bin");
    fs::path partial = path;
    partial += ".part";
    bool written = false;
    {
        // The block closes the stream before the rename. A failed open or write leaves the stream
        // in a failed state, so the single test after the flush covers both. The folder is not
        // created here, so a missing one ends as image_write_failed.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        written = static_cast<bool>(out.flush());
    }
    std::error_code error;
    if (written) {
        fs::rename(partial, path, error);
    }
    if (written && !error) {
        return JournalEntry("image_written")
            .Add("file", path.string())
            .Add("bytes", static_cast<int64_t>(bytes.size()));
    }
    // The error_code form keeps a failed removal from throwing; its result is not looked at.
    fs::remove(partial, error);
    return JournalEntry("image_write_failed").Add("file", path.string());
}

}  // namespace sim
