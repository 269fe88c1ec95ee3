#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Calls work(i) for every i below count, up to `parallel` at a time on threads of their own,
// and returns when every call has returned. Each i is taken by one thread only.
void ParallelFor(size_t count, int32_t parallel, const std::function<void(size_t)>& work);
