#pragma once
// Which benchmark is measured against which baseline.

#include <string>
#include <vector>

struct bench_pair
{
    std::string ours;
    std::string baseline;
};

inline std::vector<bench_pair>& bench_pairs()
{
    static std::vector<bench_pair> pairs;
    return pairs;
}

inline bool register_pair(const std::string& ours, const std::string& baseline)
{
    bench_pairs().push_back({ours, baseline});
    return true;
}
