#pragma once

#include <cstdint>
#include <string>

// Why a connection could not be made or ended, as the system told it.
enum class LinkFailureKind {
    kNone,
    kNameNotFound,      // subject: the host name
    kNameWithoutIpv4,   // subject: the host name
    kLookupUnanswered,  // subject: the host name; the name server did not answer
    kLookupFailed,      // subject: the host name; systemError: the resolver's code (EAI_...)
    kNoUsableAddress,   // subject: the host name
    kNoSocket,          // systemError: errno
    kRefused,           // subject: "HOST:PORT"
    kConnectFailed,     // subject: "HOST:PORT"; systemError: errno
    kConnectTimedOut,   // subject: "HOST:PORT"; timeoutMs
    kResetByDevice,
    kLost,  // systemError: errno
    kClosedByDevice,
};

struct LinkFailure {
    LinkFailureKind kind = LinkFailureKind::kNone;
    std::string subject;
    int systemError = 0;
    int32_t timeoutMs = 0;

    bool Known() const { return kind != LinkFailureKind::kNone; }
    // The system's own words for systemError (strerror, or the resolver's text for a lookup).
    std::string SystemText() const;
    // In plain English: "connection refused by 127.0.0.1:6666", "name not found: foo.invalid";
    // empty when none is known.
    std::string Describe() const;
};
