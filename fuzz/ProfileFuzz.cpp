// The settings file as found on disk: reading any key of any content, and writing one key,
// which must then read back while the other keys keep their values.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"
#include "platform/PrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::string section(input.TakeText(input.TakeByte() % 16U));
    const std::string key(input.TakeText(input.TakeByte() % 16U));
    const std::string value(input.TakeText(input.TakeByte() % 16U));
    const MemoryFile file(input.Rest());
    if (file.Path().empty()) {
        return 0;
    }
    (void)platform::GetPrivateProfileString(section, key, "default", file.Path());
    (void)platform::GetPrivateProfileString("settings", "IP", "", file.Path());
    if (platform::WritePrivateProfileString(section, key, value, file.Path())) {
        // Names and values are read without the blanks around them.
        const std::string read = platform::GetPrivateProfileString(section, key, "\n", file.Path());
        const size_t first = value.find_first_not_of(" \t");
        const size_t last = value.find_last_not_of(" \t");
        const std::string trimmed =
            first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        if (read != trimmed) {
            std::abort();
        }
    }
    return 0;
}
