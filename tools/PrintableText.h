#pragma once

#include <string>
#include <string_view>

// Text that came from a device (serial number, answers) made safe for a log line, a
// terminal, a window title or a message box: valid UTF-8 stays as it is; control characters
// (C0, DEL, C1) and bytes that are not valid UTF-8 become "\xNN", so no device can break or
// forge a line or steer a terminal.
std::string PrintableText(std::string_view text);
