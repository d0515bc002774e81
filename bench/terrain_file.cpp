#include "terrain_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#ifndef QUENDAL_BENCH_DATA
#define QUENDAL_BENCH_DATA "bench-data"
#endif

namespace
{
// A small deterministic generator, so the file is the same on every machine.
struct lcg
{
    std::uint64_t state = 20261215;
    double next() // uniform in [0, 1)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};
} // namespace

std::string five_million_point_terrain()
{
    const std::filesystem::path folder(QUENDAL_BENCH_DATA);
    const std::filesystem::path path = folder / "terrain_5M.xyz";
    if (std::filesystem::exists(path))
        return path.string();
    std::filesystem::create_directories(folder);
    const std::string temp = path.string() + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "w");
    if (!out)
        throw std::runtime_error("cannot write " + temp);
    lcg random;
    char line[96];
    for (int i = 0; i < 5'000'000; ++i) {
        const double x = 512000 + 3000 * random.next();
        const double y = 1043000 + 2000 * random.next();
        const double z = 200 + 0.02 * (x - 512000) * 0.1 + 10 * random.next();
        const int n = std::snprintf(line, sizeof line, "%.2f %.2f %.2f\n", x, y, z);
        std::fwrite(line, 1, static_cast<std::size_t>(n), out);
    }
    std::fclose(out);
    std::filesystem::rename(temp, path);
    return path.string();
}
