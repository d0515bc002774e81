#pragma once
// Work shared between the cores: the loaders' shares of a file, the DEM's bands of rows.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

// The cores this process may run on: those it is pinned to (taskset, a container's CPU set;
// not a share of time such as a CPU quota), else every core the machine has.
inline unsigned usable_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The threads a job is worth: one when it is small, else one a core, at most four.
inline unsigned threads_for(bool big)
{
    return big ? std::clamp(usable_cores(), 1u, 4u) : 1u;
}

// Runs `work(k)` for k = 0 .. count - 1, each on a thread of its own (k = 0 on the calling
// thread). Once all have finished, the first exception any of them threw is thrown again.
template <typename Work>
void in_parallel(std::size_t count, Work work)
{
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto guarded = [&](std::size_t k) {
        try {
            work(k);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failure_lock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < count; ++k)
        threads.emplace_back(guarded, k);
    if (count > 0)
        guarded(0);
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}
