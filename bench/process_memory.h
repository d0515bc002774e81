#pragma once
// How much memory this process holds, from /proc/self/status.

#include <fstream>
#include <string>

// A line of /proc/self/status in kB: "VmRSS" (now), "VmHWM" (the peak so far); -1 if absent.
inline long process_memory_kb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key + ":") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return -1;
}
