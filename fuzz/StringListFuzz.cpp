// A string-list line or file: the items of a line, written back with ToString, split into
// the same items again.
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"
#include "tools/SimpleStringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const char separator = static_cast<char>(input.TakeByte());
    const char escape = static_cast<char>(input.TakeByte());
    const std::string_view line = input.Rest();
    if (separator == escape) {
        return 0;  // no list can tell its separator from its escape
    }

    SimpleStringList list(separator, escape);
    list.FromString(line);
    SimpleStringList again(separator, escape);
    again.FromString(list.ToString());
    if (again.Count() != list.Count()) {
        std::abort();
    }
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (*again.GetItemText(i) != *list.GetItemText(i)) {
            std::abort();
        }
    }
    (void)list.IndexOf(line, true);

    const MemoryFile file(line);
    if (!file.Path().empty()) {
        SimpleStringList loaded(separator, escape);
        (void)loaded.LoadFromFile(file.Path());
    }
    return 0;
}
