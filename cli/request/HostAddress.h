#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/request/CliCommand.h"

// Reads "HOST[:PORT]" (the default port when none is given, marked as such). The host is a dotted IPv4
// address or a host name (letters, digits, '-', '_' and '.'); the port a number from 0 to
// 65535. An IPv6 address, bracketed or not, is refused with the reason: devices are reached
// over IPv4. The refusal, or empty.
std::string ReadHostAddress(std::string_view text, const std::string& default_port, DeviceAddress& address);

// Text from a hosts file or the command line as a message shows it: printable, and at most
// 80 characters of it, followed by "..." when there was more.
std::string EchoedText(std::string_view text);

// The refusal when two entries name the same device (host without regard to case, every form
// of one IPv4 address alike, the port as a number): two jobs on one device would spoil each
// other's upload. Empty when every device is listed once.
std::string FindDeviceListedTwice(const std::vector<DeviceAddress>& devices);

// The line that says which devices got the default port because none was given: "device:
// 127.0.0.1:6666 (default port)" for one device, "3 of 8 devices given without a port: the
// default port 6666" for more. Empty when every port was given.
std::string DefaultPortLine(const std::vector<DeviceAddress>& devices);
