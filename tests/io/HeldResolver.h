#pragma once

#include <cstdint>
#include <string>

#include "io/HostLookup.h"

// Stands in for the system's resolver while it lives: every lookup is held until Release, as
// a name server that never answers would hold it. One at a time per process.
class HeldResolver {
public:
    HeldResolver();
    // Releases what is still held, waits until every held lookup has returned, and puts the
    // resolver that was in force back.
    ~HeldResolver();
    HeldResolver(const HeldResolver&) = delete;
    HeldResolver& operator=(const HeldResolver&) = delete;

    // True once a lookup is being held.
    bool WaitForLookup() const;
    // Lets every held lookup (and every later one) return: names are not found.
    void Release();

private:
    static int Resolve(const std::string& host, uint32_t& ip);

    HostResolver previous_;
};

// A resolver that finds no name at all, at once.
int NoNameResolver(const std::string& host, uint32_t& ip);
