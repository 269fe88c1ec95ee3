/*
 * Threads draw indices from one shared counter, so a slow call ties up just its own thread.
 */
#include "cli/device/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void ParallelFor(size_t count, int32_t parallel, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> workers;
    // A parallel of zero or less still gives one thread; a count of zero gives none.
    const size_t threads = std::min(count, static_cast<size_t>(std::max(parallel, 1)));
    for (size_t i = 0; i < threads; ++i) {
        workers.emplace_back(worker);
    }
    for (std::thread& thread : workers) {
        thread.join();
    }
}
