/*
 * Turns a recorded connection failure into text for people. Describe picks a sentence by kind and
 * adds only the fields that kind fills in, calling SystemText where the system's code adds detail.
 */
#include "io/LinkFailure.h"

#include <netdb.h>

#include <system_error>

std::string LinkFailure::SystemText() const {
    // Resolver codes and errno values are separate number ranges, so each needs its own text
    // function; the wrong one would give an unrelated message.
    if (kind == LinkFailureKind::kLookupFailed) {
        return gai_strerror(systemError);
    }
    return std::generic_category().message(systemError);
}

std::string LinkFailure::Describe() const {
    switch (kind) {
        case LinkFailureKind::kNone:
            return {};
        case LinkFailureKind::kNameNotFound:
            return "name not found: " + subject;
        case LinkFailureKind::kNameWithoutIpv4:
            return "name has no IPv4 address: " + subject;
        case LinkFailureKind::kLookupUnanswered:
            return "name lookup failed for now (no answer from the name server): " + subject;
        case LinkFailureKind::kLookupFailed:
            return "name lookup failed: " + subject + " (" + SystemText() + ")";
        case LinkFailureKind::kNoUsableAddress:
            return "no usable IPv4 address: " + subject;
        case LinkFailureKind::kNoSocket:
            return "cannot create a socket: " + SystemText();
        case LinkFailureKind::kRefused:
            return "connection refused by " + subject;
        case LinkFailureKind::kConnectFailed:
            return "cannot connect to " + subject + ": " + SystemText();
        case LinkFailureKind::kConnectTimedOut:
            return "no connection to " + subject + " within " + std::to_string(timeoutMs) + " ms";
        case LinkFailureKind::kResetByDevice:
            return "connection reset by the device";
        case LinkFailureKind::kLost:
            return "connection lost: " + SystemText();
        case LinkFailureKind::kClosedByDevice:
            return "connection closed by the device";
    }
    // Reached only if kind holds a value outside the enumerators, since every listed case returns.
    return {};
}
