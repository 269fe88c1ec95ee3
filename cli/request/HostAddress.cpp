/*
 * Turns HOST[:PORT] text into a DeviceAddress, finds devices listed twice and words the notice
 * about default ports. ReadHostAddress splits and checks one text and hands a given port to
 * CheckPort; the two list functions then work on the collected addresses, the duplicate search
 * comparing the keys DeviceKey builds. Refusals come back as text, and an empty string means
 * accepted. Names are checked by their characters only and are not looked up.
 */
#include "cli/request/HostAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "frontend/NumberText.h"
#include "tools/PrintableText.h"

namespace {

constexpr int32_t kMaxPort = 65535;
constexpr char kPortSeparator = ':';
constexpr char kIpv6Bracket = '[';

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

// One spelling per device: the host in lower case without a closing dot, an IPv4 address in
// its dotted form (127.1 is 127.0.0.1), the port as a number.
std::string DeviceKey(const DeviceAddress& address) {
    std::string host = address.host;
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    in_addr ipv4{};
    char dotted[INET_ADDRSTRLEN] = {};
    // inet_aton also reads short, octal and hexadecimal forms; a host name fails to parse and
    // keeps its lower-case text.
    if (inet_aton(host.c_str(), &ipv4) != 0 && inet_ntop(AF_INET, &ipv4, dotted, sizeof(dotted)) != nullptr) {
        host = dotted;
    }
    const std::optional<int32_t> port = ParseDecimalInt32(address.port);
    // Port texts that parse to the same number share a key; a text that is no number is kept as it
    // stands.
    return host + ":" + (port ? std::to_string(*port) : address.port);
}

// An IPv6 address as written without brackets, with or without its zone ("fe80::1%eth0").
bool IsIpv6Literal(const std::string& text) {
    in6_addr ipv6{};
    // inet_pton takes no zone, so the text is cut at '%'; without one, find gives npos and substr
    // keeps all of it.
    return inet_pton(AF_INET6, text.substr(0, text.find('%')).c_str(), &ipv6) == 1;
}

// The texts the batch check gives for the Port field, stricter: digits only, and no port 0,
// where no device can listen.
std::string CheckPort(const std::string& port) {
    // The digits are tested before the parse, so a sign or a space is refused whatever the parser
    // would accept.
    const bool digits = !port.empty() && std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    const std::optional<int32_t> value = digits ? ParseDecimalInt32(port) : std::nullopt;
    if (!value) {
        return "invalid port: " + EchoedText(port) + " is not a number from 0 to " + std::to_string(kMaxPort);
    }
    // A number such as 70000 parses and is refused only here. The port can be shown as it is,
    // since by now it holds nothing but digits.
    if (*value > kMaxPort) {
        return "invalid port: " + port;
    }
    if (*value == 0) {
        return "invalid port: 0 (no device listens on port 0)";
    }
    return {};
}

}  // namespace

std::string EchoedText(std::string_view text) {
    constexpr size_t kMaxEchoed = 80;
    // The limit counts characters of the input, before they are made printable. The dots stand
    // outside the closing quote, so they cannot be taken for part of the text.
    const bool cut = text.size() > kMaxEchoed;
    return "\"" + PrintableText(text.substr(0, kMaxEchoed)) + "\"" + (cut ? "..." : "");
}

std::string ReadHostAddress(std::string_view text, const std::string& default_port, DeviceAddress& address) {
    const std::string given(text);
    const std::string shown = EchoedText(given);
    const bool bracketed = !given.empty() && given.front() == kIpv6Bracket;
    // A leading bracket is enough for this refusal. Otherwise the text must also parse: "fe80::1"
    // is refused here, "a:b:c" goes on to the message about more than one ':'.
    if (bracketed || (std::count(given.begin(), given.end(), kPortSeparator) > 1 && IsIpv6Literal(given))) {
        return shown +
               " is an IPv6 address; devices are reached over IPv4 only: give an IPv4 address or a host "
               "name";
    }
    // The address is filled before the checks below, so after a refusal it may hold parts of a bad
    // text; use it only when the result is empty.
    address.host = given;
    address.port = default_port;
    const size_t colon = given.find(kPortSeparator);
    address.defaultPort = colon == std::string::npos;
    // Without a colon both searches give npos and compare equal, so this holds only for two or
    // more colons.
    if (colon != given.rfind(kPortSeparator)) {
        return shown + " is not HOST[:PORT]: it has more than one ':'";
    }
    if (colon != std::string::npos) {
        address.host = given.substr(0, colon);
        // "host:" leaves an empty port, which CheckPort refuses; it does not fall back to the
        // default.
        address.port = given.substr(colon + 1);
    }
    if (address.host.empty()) {
        return "no host in " + shown;
    }
    if (!std::all_of(address.host.begin(), address.host.end(), IsHostChar)) {
        return shown + " is not HOST[:PORT]: a host has only letters, digits, '-', '_' and '.'";
    }
    // "." or "-" names no host; the system would take "." for a name to look up.
    if (std::none_of(address.host.begin(), address.host.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
        return shown + " is not HOST[:PORT]: a host has at least one letter or digit";
    }
    if (colon != std::string::npos) {
        return CheckPort(address.port);
    }
    // The default port (--port) is checked with the batch's texts, but 0 is no port either.
    return ParseDecimalInt32(address.port) == 0 ? CheckPort(address.port) : std::string();
}

std::string FindDeviceListedTwice(const std::vector<DeviceAddress>& devices) {
    std::map<std::string, const DeviceAddress*> seen;
    for (const DeviceAddress& device : devices) {
        // emplace leaves an existing entry alone and returns it, so first is the earlier listing.
        // The map points into devices, which must not change during the loop.
        const auto [first, added] = seen.emplace(DeviceKey(device), &device);
        if (!added) {
            return "the device " + first->second->Label() + " (" + first->second->origin +
                   ") is listed again as " + device.Label() + " (" + device.origin +
                   "); two jobs on one device would spoil each other";
        }
    }
    return {};
}

std::string DefaultPortLine(const std::vector<DeviceAddress>& devices) {
    const auto taken = std::count_if(devices.begin(), devices.end(),
                                     [](const DeviceAddress& device) { return device.defaultPort; });
    if (taken == 0) {
        return {};
    }
    if (devices.size() == 1) {
        return "device: " + devices.front().Named() + "\n";
    }
    const auto first = std::find_if(devices.begin(), devices.end(),
                                    [](const DeviceAddress& device) { return device.defaultPort; });
    // One port is shown for all of them, which is right as long as the list was read with a single
    // default port.
    return std::to_string(taken) + " of " + std::to_string(devices.size()) +
           " devices given without a port: the default port " + first->port + "\n";
}
