/*
 * Holds host lookups in place until told to let go. Resolve is installed as a plain function with
 * no object behind it, so its state is global to this file: each lookup raises g_held and sleeps
 * until g_released is set.
 */
#include "tests/io/HeldResolver.h"

#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr std::chrono::seconds kWait{10};

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_released = false;
int g_held = 0;  // lookups inside Resolve

}  // namespace

HeldResolver::HeldResolver() {
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_released = false;
    }
    previous_ = SetHostResolver(&Resolve);
}

HeldResolver::~HeldResolver() {
    Release();
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        // Without this wait a lookup still asleep in Resolve could see the next HeldResolver set
        // g_released back to false and be held again.
        g_changed.wait(lock, [] { return g_held == 0; });
    }
    SetHostResolver(previous_);
}

bool HeldResolver::WaitForLookup() const {
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, kWait, [] { return g_held > 0; });
}

void HeldResolver::Release() {
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_released = true;
    }
    g_changed.notify_all();
}

int HeldResolver::Resolve(const std::string& /*host*/, uint32_t& /*ip*/) {
    std::unique_lock<std::mutex> lock(g_mutex);
    ++g_held;
    // Wakes WaitForLookup; the notification after the decrement wakes the destructor.
    g_changed.notify_all();
    g_changed.wait(lock, [] { return g_released; });
    --g_held;
    g_changed.notify_all();
    return EAI_NONAME;
}

int NoNameResolver(const std::string& /*host*/, uint32_t& /*ip*/) {
    return EAI_NONAME;
}
