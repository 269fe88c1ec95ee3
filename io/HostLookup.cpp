/*
 * Resolves a host name without tying the caller to the resolver's pace. LookUpIpv4 puts host and
 * resolver into a shared Lookup, starts a detached thread on it and waits for either its done
 * event or the caller's abort. The results travel back through the Lookup under its mutex, and
 * LookupFailure turns a resolver code into a LinkFailure.
 */
#include "io/HostLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

int SystemResolver(const std::string& host, uint32_t& ip) {
    addrinfo hints{};
    // Restricting the answer to IPv4 is what allows the copy into a sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0) {
        return error;
    }
    if (found == nullptr) {
        return EAI_NONAME;
    }
    // Takes the first address only, and copies it out before freeaddrinfo releases the list.
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);
    ip = address.sin_addr.s_addr;
    return 0;
}

// Atomic because SetHostResolver may swap it while another thread starts a lookup; each lookup
// keeps the resolver it loaded.
std::atomic<HostResolver> g_resolver{&SystemResolver};

// One lookup, shared by the waiting caller and the helper thread; whichever lets go last
// frees it, so a caller that stopped waiting leaves nothing behind.
struct Lookup {
    std::string host;
    HostResolver resolve = nullptr;
    PollEvent done;  // set once ip and error are final
    std::mutex mutex;
    uint32_t ip = 0;
    int error = 0;

    // Resolves into locals without holding the mutex, stores the outcome under it, and sets done
    // last, so a woken caller finds final values.
    void Run() {
        uint32_t found = 0;
        const int result = resolve(host, found);
        {
            const std::lock_guard<std::mutex> guard(mutex);
            ip = found;
            error = result;
        }
        done.Set();
    }
};

}  // namespace

HostResolver SetHostResolver(HostResolver resolver) {
    return g_resolver.exchange(resolver != nullptr ? resolver : &SystemResolver);
}

ResultCode LookUpIpv4(const std::string& host, const PollEvent* abort, uint32_t& ip, int& lookup_error) {
    if (abort != nullptr && abort->IsSet()) {
        return Result::kCancelledByUser;
    }
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->resolve = g_resolver.load();
    // Without a valid event the helper could not wake the caller, so the lookup then runs on the
    // calling thread.
    bool helper = lookup->done.Valid();
    if (helper) {
        try {
            // The lambda holds its own shared_ptr, which keeps the Lookup alive after a cancelled
            // caller has returned.
            std::thread([lookup] { lookup->Run(); }).detach();
        } catch (const std::system_error&) {
            helper = false;
        }
    }
    if (!helper) {
        // In this case abort is not noticed until the resolver returns.
        lookup->Run();  // no thread to spare: look up here, as the system would
    } else if (WaitForDescriptor(lookup->done.Fd(), POLLIN, abort, -1) == kWaitStopped) {
        return Result::kCancelledByUser;
    }
    const std::lock_guard<std::mutex> guard(lookup->mutex);
    // Written on success too, as 0, whereas ip changes only on success; a cancelled call touches
    // neither.
    lookup_error = lookup->error;
    if (lookup->error != 0) {
        return Result::kConnect;
    }
    ip = lookup->ip;
    return Result::kOk;
}

LinkFailure LookupFailure(const std::string& host, int lookup_error) {
    switch (lookup_error) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
            return {LinkFailureKind::kNameNotFound, host, lookup_error, 0};
#ifdef EAI_ADDRFAMILY
        // Guarded like EAI_NODATA because not every system defines these codes; without them the
        // default case applies.
        case EAI_ADDRFAMILY:
            return {LinkFailureKind::kNameWithoutIpv4, host, lookup_error, 0};
#endif
        case EAI_AGAIN:
            return {LinkFailureKind::kLookupUnanswered, host, lookup_error, 0};
        default:
            return {LinkFailureKind::kLookupFailed, host, lookup_error, 0};
    }
}
