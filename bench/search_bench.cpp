// The lowest terrain point within a radius, for 1,000 points on the 5-million-point
// terrain: through the grid (its building included) against the plain scan (the baseline).

#include <benchmark/benchmark.h>

#include <armadillo>

#include "bench_pairs.h"
#include "core/io/project_files.h"
#include "core/model/terrain_search.h"
#include "terrain_file.h"

namespace
{
const arma::mat& terrain()
{
    static const arma::mat t = load_matrix(five_million_point_terrain());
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
} // namespace
