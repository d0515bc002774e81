// The lowest terrain point within a radius, for 1,000 points on the 5-million-point
// terrain: through the grid (its building included) against the plain scan (the baseline).
// And a Define XS of two cross-sections in the window: four look-ups in the grid kept with
// the terrain (built once, outside the timing) against the scan the batch command uses.

#include <benchmark/benchmark.h>

#include <armadillo>

#include "bench_pairs.h"
#include "core/io/point_files.h"
#include "core/model/terrain_search.h"
#include "terrain_file.h"

namespace
{
const arma::mat& terrain()
{
    static const arma::mat t = load_matrix(bench_terrain_text());
    return t;
}

const arma::mat& queries()
{
    static const arma::mat q = [] {
        arma::arma_rng::set_seed(3);
        arma::mat m(1000, 2, arma::fill::randu);
        m.col(0) = 512100 + 2800 * m.col(0);
        m.col(1) = 1043100 + 1800 * m.col(1);
        return m;
    }();
    return q;
}

void BM_lowest_points_by_grid(benchmark::State& state)
{
    const arma::mat& t = terrain();
    for (auto _ : state)
        benchmark::DoNotOptimize(lowest_points_by_grid(queries(), t, 10.0).memptr());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_lowest_points_by_grid)->Unit(benchmark::kMillisecond);

void BM_baseline_lowest_points_by_scan(benchmark::State& state)
{
    const arma::mat& t = terrain();
    for (auto _ : state)
        benchmark::DoNotOptimize(lowest_points_by_scan(queries(), t, 10.0).memptr());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_baseline_lowest_points_by_scan)->Unit(benchmark::kMillisecond)->Iterations(1);

const bool paired = register_pair("BM_lowest_points_by_grid", "BM_baseline_lowest_points_by_scan/iterations:1");

const arma::mat four_clicks{{512200, 1043200}, {512260, 1043260}, {513000, 1044000}, {513050, 1044080}};

void BM_define_xs_with_kept_grid(benchmark::State& state)
{
    static const terrain_index kept(terrain());
    for (auto _ : state)
        benchmark::DoNotOptimize(kept.lowest_points(four_clicks, 10.0).memptr());
}
BENCHMARK(BM_define_xs_with_kept_grid)->Unit(benchmark::kMillisecond);

void BM_baseline_define_xs_by_scan(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lowest_points_by_scan(four_clicks, terrain(), 10.0).memptr());
}
BENCHMARK(BM_baseline_define_xs_by_scan)->Unit(benchmark::kMillisecond);

const bool paired_clicks = register_pair("BM_define_xs_with_kept_grid", "BM_baseline_define_xs_by_scan");
} // namespace
