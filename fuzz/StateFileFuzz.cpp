// A state file: every record read is written back as a line that reads as the same record,
// the skip decision takes whatever was read, and opening the file as a state file neither
// crashes nor keeps a record the content does not hold.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/records/StateFile.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"

namespace {

bool Same(const StateRecord& a, const StateRecord& b) {
    return a.device == b.device && a.serialNo == b.serialNo && a.slot == b.slot && a.sha256 == b.sha256 &&
           a.outcome == b.outcome && a.time == b.time && a.verify == b.verify;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const bool verify = (input.TakeByte() & 1) != 0;
    const std::string content(input.Rest());
    const std::vector<StateRecord> records = ReadStateRecords(content);
    for (const StateRecord& record : records) {
        StateRecord again;
        if (!ReadStateLine(StateLine(record), again) || !Same(record, again)) {
            std::abort();
        }
    }
    const std::vector<PlannedImage> images = {
        PlannedImage{1, "arm.bin", std::make_shared<const std::vector<uint8_t>>(1, 0), "aa"}};
    for (const StateRecord& record : records) {
        (void)AlreadyUpdated(records, record.serialNo, images, verify);
    }
    const MemoryFile file(content);
    if (!file.Path().empty()) {
        StateFile state;
        if (state.Open(file.Path()).empty() && state.Records().size() != records.size()) {
            std::abort();
        }
    }
    return 0;
}
