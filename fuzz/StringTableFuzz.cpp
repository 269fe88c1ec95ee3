// A string-table file beside the program: loading it either replaces the table or throws
// FileError and keeps the old one; lookups of any key afterwards never fail.
#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/FileError.h"
#include "tools/strings/StringManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialized = [] {
        COrvikTools::Initialize(0);
        return true;
    }();
    (void)initialized;

    FuzzInput input(data, size);
    const std::string_view key = input.TakeText(input.TakeByte() % 16U);
    const std::string_view group = input.TakeText(input.TakeByte() % 16U);
    const MemoryFile file(input.Rest());
    if (file.Path().empty()) {
        return 0;
    }
    StringManager manager;
    try {
        manager.LoadFromFile(file.Path());
    } catch (const FileError&) {
        // The table stays as it was.
    }
    (void)manager.GetString(key, group);
    (void)manager.GetString(key, {}, "de");
    (void)manager.GetGroup(group);
    return 0;
}
