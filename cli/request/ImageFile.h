#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One image file as the checking pass found it: enough to tell, when it is read, that it is
// still that file with those bytes.
struct CheckedImage {
    int32_t slot = 0;
    std::string given;   // as typed, for messages
    std::string path;    // full path, as opened
    std::string record;  // the same without "." and ".." steps: for the job record and the plan
    dev_t device = 0;
    ino_t inode = 0;
    off_t bytes = 0;
    timespec modified{};
};

// The bytes every device of the run gets, and their fingerprint for the plan and the record.
struct PlannedImage {
    int32_t slot = 0;
    std::string path;  // as in the job record
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string sha256;
    std::vector<uint16_t> deviceTypes{};  // a manifest's image: the types it fits; empty: any
};

// Checks the slot's image from its directory entry alone, before any byte is read: it exists,
// is a regular file (not a directory, FIFO, device node or socket), fits the slot's bound,
// can be opened for reading and is not empty. The refusal names the slot's option and the
// file; empty when the image may be used.
std::string CheckImageFile(int32_t slot, const std::string& given, CheckedImage& checked);

// Reads the checked file once. The refusal when it changed since the check (other file, size
// or time) or while it was read, or when it cannot be read now; empty when image holds it.
std::string ReadCheckedImage(const CheckedImage& checked, PlannedImage& image);

// "--arm" for the ARM slot: how the command line names a slot.
std::string SlotOption(int32_t slot);
