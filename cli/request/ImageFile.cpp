/*
 * Takes an image file in two passes, so that what is sent is what was checked. CheckImageFile
 * records the file's identity, size and modification time without reading its contents;
 * ReadCheckedImage later opens it again, compares it with that record before and after reading,
 * and fills in the bytes and their SHA-256. Both return a refusal that starts with the slot's
 * option, or an empty string, and write their result only on success.
 */
#include "cli/request/ImageFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/Sha256.h"
#include "update/FwImageInfo.h"

namespace {

// Closes the stream, and with it the descriptor and its lock, on every way out.
using OpenFile = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

std::string Refusal(int32_t slot, const std::string& problem) {
    return SlotOption(slot) + ": " + problem;
}

// Meant for a file already known not to be regular; a type not listed here gives an empty text.
std::string NotAFile(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        return "a directory";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "a FIFO (named pipe)";
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "a device node";
    }
    if (S_ISSOCK(info.st_mode)) {
        return "a socket";
    }
    return {};
}

bool SameFile(const CheckedImage& checked, const struct stat& now) {
    // Device and inode expose another file put under the same name, even one of equal size; size
    // and time expose a change made in place.
    return S_ISREG(now.st_mode) && now.st_dev == checked.device && now.st_ino == checked.inode &&
           now.st_size == checked.bytes && now.st_mtim.tv_sec == checked.modified.tv_sec &&
           now.st_mtim.tv_nsec == checked.modified.tv_nsec;
}

// Non-blocking, so that a FIFO put under the name after the check cannot stall the run.
OpenFile OpenForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return OpenFile(nullptr, &std::fclose);
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        // fdopen takes over the descriptor only when it succeeds, so after a failure it must be
        // closed here.
        close(fd);
    }
    return OpenFile(file, &std::fclose);
}

enum class ReadOutcome { kWhole, kOtherSize, kFailed };

// Every byte the check saw, and not one more.
ReadOutcome ReadAll(std::FILE* file, std::vector<uint8_t>& bytes) {
    unsigned char more = 0;
    // The extra byte detects growth: if 100 bytes were checked, a file of 101 lets the second
    // fread return 1, and one of 99 already fails the first.
    const bool whole =
        std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fread(&more, 1, 1, file) == 0;
    // Asked first, because a read error also leaves too few bytes and would pass for a changed
    // size.
    if (std::ferror(file) != 0) {
        return ReadOutcome::kFailed;
    }
    return whole ? ReadOutcome::kWhole : ReadOutcome::kOtherSize;
}

}  // namespace

std::string SlotOption(int32_t slot) {
    std::string option = "--";
    for (char c : GetSlotName(slot)) {
        option.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return option;
}

// The slot must be one that FindImageInfo knows, as its result is dereferenced.
std::string CheckImageFile(int32_t slot, const std::string& given, CheckedImage& checked) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    struct stat info {};
    if (error || stat(full.c_str(), &info) != 0) {
        // When absolute fails, stat is not called and errno says nothing about this file, so the
        // error code goes first.
        const int reason = error ? error.value() : errno;
        if (reason == ENOENT || reason == ENOTDIR) {
            return Refusal(slot, "file not found: " + given);
        }
        if (reason == ELOOP) {
            return Refusal(slot, "symbolic link loop: " + given);
        }
        return Refusal(slot, "cannot read " + given + ": " + std::strerror(reason));
    }
    if (!S_ISREG(info.st_mode)) {
        return Refusal(slot, "not a file but " + NotAFile(info) + ": " + given);
    }
    // The directory entry's size decides: a huge file is refused without reading a byte of it.
    const FwImageInfo& image = *FindImageInfo(slot);
    const auto bytes = static_cast<uint64_t>(info.st_size);
    if (!FitsSlot(image, bytes)) {
        return Refusal(slot, ImageTooLargeText(image, given, bytes));
    }
    // Opened only to prove that reading is allowed; the temporary closes the stream again before
    // the next step.
    if (!OpenForReading(full)) {
        return Refusal(slot, "cannot read " + given + ": " + std::strerror(errno));
    }
    if (bytes == 0) {
        return Refusal(slot, "empty image: " + given + " has no bytes (an empty " +
                                 std::string(GetSlotName(slot)) + " image is never meant)");
    }
    // The normalized path is kept apart from the opened one: dropping "link/.." as text can name
    // another file when link is a symbolic link.
    checked = CheckedImage{slot,        given,       full.string(), full.lexically_normal().string(),
                           info.st_dev, info.st_ino, info.st_size,  info.st_mtim};
    return {};
}

std::string ReadCheckedImage(const CheckedImage& checked, PlannedImage& image) {
    const OpenFile file = OpenForReading(checked.path);
    if (!file) {
        return Refusal(checked.slot, "cannot read " + checked.given + ": " + std::strerror(errno));
    }
    // A writer that announces itself with a lock is waited for by nobody: its file is refused.
    if (flock(fileno(file.get()), LOCK_SH | LOCK_NB) != 0) {
        // LOCK_NB makes flock return at once. The shared lock lets other shared holders read along
        // and lasts until the stream is closed on return.
        return Refusal(checked.slot,
                       "cannot read " + checked.given + ": the file is locked by another program");
    }
    const std::string changed =
        Refusal(checked.slot, checked.given +
                                  " changed after it was checked (its size, time or file differ); "
                                  "nothing was sent, start again");
    struct stat before {};
    // fstat asks the open descriptor, not the name, so the file compared is the one whose bytes
    // are read below.
    if (fstat(fileno(file.get()), &before) != 0 || !SameFile(checked, before)) {
        return changed;
    }
    // The size was held to the slot's bound by the check and has just been confirmed, so it limits
    // the allocation.
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(checked.bytes));
    const ReadOutcome read = ReadAll(file.get(), *bytes);
    if (read == ReadOutcome::kFailed) {
        return Refusal(checked.slot, "cannot read " + checked.given + ": " + std::strerror(errno));
    }
    struct stat after {};
    // flock binds only programs that use it. A write during the read that kept the size still
    // shows here by its modification time.
    if (read != ReadOutcome::kWhole || fstat(fileno(file.get()), &after) != 0 || !SameFile(checked, after)) {
        return changed;
    }
    image.slot = checked.slot;
    image.path = checked.record;
    image.sha256 = Sha256Hex(*bytes);
    // Must follow the hash, since the move leaves bytes empty. The image holds the data as const,
    // so its users can share one copy.
    image.bytes = std::move(bytes);
    return {};
}
