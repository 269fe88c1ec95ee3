#pragma once

#include <cstdint>
#include <string>

#include "io/LinkFailure.h"
#include "io/PollEvent.h"
#include "uecp/core/ResultCode.h"

// The resolver behind LookUpIpv4: 0 with the first IPv4 address of host (network byte order)
// in ip, else a getaddrinfo error code (EAI_...).
using HostResolver = int (*)(const std::string& host, uint32_t& ip);
// Replaces the resolver (tests stall or fail lookups through it); nullptr restores the
// system's. Returns the resolver that was in force.
HostResolver SetHostResolver(HostResolver resolver);

// Looks the host up on a helper thread, so the caller stops waiting as soon as abort (when
// given) is set, however long the system's resolver takes: 0 with ip, 1 when aborted, 8 when
// the lookup failed (lookup_error then holds the resolver's code). An abandoned lookup
// finishes on its own thread and frees what it shares with the caller itself.
ResultCode LookUpIpv4(const std::string& host, const PollEvent* abort, uint32_t& ip, int& lookup_error);

// The lookup's failure: name not found, no IPv4 address, no answer, or the resolver's code.
LinkFailure LookupFailure(const std::string& host, int lookup_error);
