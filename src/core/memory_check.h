#pragma once
// Work whose size the input decides (a grid, a matrix of points) is checked against the
// memory the machine has free before anything is allocated: a refusal in our words, at once,
// instead of minutes of swapping or the allocator's own failure.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "core/quendal_error.h"

// The kernel's estimate of the memory available to a new allocation, in bytes; none where
// it cannot be read.
inline std::optional<double> available_memory_bytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit)
        if (key == "MemAvailable:")
            return kb * 1024;
    return std::nullopt;
}

inline std::string gigabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

// Refuses `bytes` of work (not finite: beyond any count) that the machine cannot hold.
// `what` names the work ("a DEM of 15791 x 15792 cells"), `advice` what to do instead.
inline void require_memory_for(double bytes, const std::string& what, const std::string& advice)
{
    const std::optional<double> available = available_memory_bytes();
    if (!std::isfinite(bytes) || (available && bytes > *available))
        throw input_refused(what + " needs about " + (std::isfinite(bytes) ? gigabytes(bytes) : "endless") +
                            " of memory; " + (available ? gigabytes(*available) : std::string("less")) +
                            " is available. " + advice);
}
