// Loading the 5-million-point terrain: our loader against Armadillo's auto-detecting load
// and against fast_float parsing the same bytes from memory on one core (the baselines),
// warm cache.

#include <benchmark/benchmark.h>

#include <armadillo>
#include <fast_float/fast_float.h>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_pairs.h"
#include "core/io/point_files.h"
#include "terrain_file.h"

namespace
{
void warm(const std::string& path)
{
    // Read the file once so both loaders start from the page cache.
    static std::string warmed;
    if (warmed == path)
        return;
    load_matrix(path);
    warmed = path;
}

void BM_load_terrain(benchmark::State& state)
{
    const std::string path = bench_terrain_text();
    warm(path);
    for (auto _ : state) {
        arma::mat m = load_matrix(path);
        benchmark::DoNotOptimize(m.memptr());
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
}
// Repeated, as is the baseline: the loader needs both cores, and a busy host takes one now
// and then; the ratio uses each one's best run.
BENCHMARK(BM_load_terrain)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_baseline_arma_load_auto_detect(benchmark::State& state)
{
    const std::string path = bench_terrain_text();
    warm(path);
    for (auto _ : state) {
        arma::mat m;
        m.load(path, arma::auto_detect);
        benchmark::DoNotOptimize(m.memptr());
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
}
BENCHMARK(BM_baseline_arma_load_auto_detect)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->Repetitions(3);

const bool paired = register_pair("BM_load_terrain/repeats:5/real_time",
                                  "BM_baseline_arma_load_auto_detect/iterations:1/repeats:3/real_time");

// The same bytes already in memory, parsed by fast_float on one core: the speed a parser of
// our own has to beat to be worth keeping.
void BM_baseline_fast_float_one_core(benchmark::State& state)
{
    const std::string path = bench_terrain_text();
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<double> values(3 * static_cast<std::size_t>(bench_terrain_points()));
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        std::size_t k = 0;
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\n'))
                ++p;
            if (p == end)
                break;
            p = fast_float::from_chars(p, end, values[k++]).ptr; // three values a point, a place for each
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
}
BENCHMARK(BM_baseline_fast_float_one_core)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

const bool paired_with_fast_float = register_pair("BM_load_terrain/repeats:5/real_time",
                                                  "BM_baseline_fast_float_one_core/repeats:3/real_time");
} // namespace
