#include "terrain_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/io/las_reader.h"
#include "support/las_writer.h"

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

long bench_terrain_points()
{
    const char* asked = std::getenv("QUENDAL_BENCH_POINTS");
    const long n = asked ? std::strtol(asked, nullptr, 10) : 0;
    return n > 0 ? n : 5'000'000;
}

std::string bench_terrain_label()
{
    const long n = bench_terrain_points();
    return n % 1'000'000 == 0 ? std::to_string(n / 1'000'000) + "M" : std::to_string(n);
}

// The terrain's lines, the same every time: each "x y z" with two decimals.
template <typename Line> void for_each_terrain_line(Line line_out)
{
    lcg random;
    char line[96];
    for (long i = 0, n = bench_terrain_points(); i < n; ++i) {
        const double x = 512000 + 3000 * random.next();
        const double y = 1043000 + 2000 * random.next();
        const double z = 200 + 0.02 * (x - 512000) * 0.1 + 10 * random.next();
        const int length = std::snprintf(line, sizeof line, "%.2f %.2f %.2f\n", x, y, z);
        line_out(line, static_cast<std::size_t>(length));
    }
}

std::string bench_terrain_text()
{
    const std::filesystem::path folder(QUENDAL_BENCH_DATA);
    const std::filesystem::path path = folder / ("terrain_" + bench_terrain_label() + ".xyz");
    if (std::filesystem::exists(path))
        return path.string();
    std::filesystem::create_directories(folder);
    const std::string temp = path.string() + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "w");
    if (!out)
        throw std::runtime_error("cannot write " + temp);
    for_each_terrain_line([&](const char* line, std::size_t n) { std::fwrite(line, 1, n, out); });
    std::fclose(out);
    std::filesystem::rename(temp, path);
    return path.string();
}

std::string bench_terrain_las()
{
    const std::filesystem::path folder(QUENDAL_BENCH_DATA);
    const std::filesystem::path path = folder / ("terrain_" + bench_terrain_label() + ".las");
    // A file of an earlier writer, which left the header's extent out, is written again.
    if (std::filesystem::exists(path) && las_header_extent(path.string()))
        return path.string();
    std::filesystem::create_directories(folder);
    las_test_file f;
    f.format = 1;
    f.offset[0] = 512000;
    f.offset[1] = 1043000;
    std::string header = las_test_bytes(f);
    const auto count = static_cast<std::uint32_t>(bench_terrain_points());
    std::memcpy(header.data() + 107, &count, 4);
    const std::string temp = path.string() + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + temp);
    std::fwrite(header.data(), 1, header.size(), out);
    // The records' extent, as LAS writers declare it in the header.
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for_each_terrain_line([&](const char* line, std::size_t) {
        las_test_point p{0, 0, 0, 2};
        std::sscanf(line, "%lf %lf %lf", &p.x, &p.y, &p.z); // the values the text holds
        const std::string record = las_test_record(f, p);
        for (int k = 0; k < 3; ++k) {
            std::int32_t i;
            std::memcpy(&i, record.data() + 4 * k, 4);
            low[k] = std::min(low[k], i * f.scale[k] + f.offset[k]);
            high[k] = std::max(high[k], i * f.scale[k] + f.offset[k]);
        }
        std::fwrite(record.data(), 1, record.size(), out);
    });
    for (int k = 0; k < 3; ++k) {
        std::fseek(out, 179 + 16 * k, SEEK_SET);
        std::fwrite(&high[k], 8, 1, out);
        std::fwrite(&low[k], 8, 1, out);
    }
    std::fclose(out);
    std::filesystem::rename(temp, path);
    return path.string();
}
