// LAS loading of the 5-million-point terrain against the text loader on the same points
// (the baseline); the DEM's two steps on it: the terrain in 1 m cells (against loading the
// terrain), and burning the bed of a 50-cross-section site into them (against the RUN that
// builds that site).

#include <benchmark/benchmark.h>

#include <armadillo>

#include "bench_pairs.h"
#include "core/dem/channel.h"
#include "core/dem/dem_raster.h"
#include "core/dem/las_cells.h"
#include "core/dem/terrain_cells.h"
#include "core/io/las_reader.h"
#include "core/io/open_file.h"
#include "core/parallel.h"
#include "core/io/point_files.h"
#include "core/model/diagnostics.h"
#include "core/model/run.h"
#include "terrain_file.h"

namespace
{
void BM_load_las(benchmark::State& state)
{
    const std::string path = bench_terrain_las();
    load_las_points(path); // into the page cache
    for (auto _ : state) {
        las_points cloud = load_las_points(path);
        benchmark::DoNotOptimize(cloud.points.memptr());
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
}
BENCHMARK(BM_load_las)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_baseline_load_text_same_points(benchmark::State& state)
{
    const std::string path = bench_terrain_text();
    const arma::mat text = load_matrix(path);
    if (!arma::approx_equal(text, load_las_points(bench_terrain_las()).points, "absdiff", 0))
        state.SkipWithError("the LAS file does not hold the text's points");
    for (auto _ : state) {
        arma::mat m = load_matrix(path);
        benchmark::DoNotOptimize(m.memptr());
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
}
BENCHMARK(BM_baseline_load_text_same_points)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

const bool paired_las = register_pair("BM_load_las/repeats:3/real_time",
                                      "BM_baseline_load_text_same_points/repeats:3/real_time");

// The floor of any LAS load: the file's bytes copied from the page cache into a buffer in
// blocks of 1 MB, with `pread` as our reader does, on as many threads as it uses, and
// nothing done with them.
void BM_baseline_copy_las_bytes(benchmark::State& state)
{
    const std::string path = bench_terrain_las();
    const open_file file(path);
    const std::size_t size = file.size();
    const unsigned shares = threads_for(true);
    for (auto _ : state) {
        in_parallel(shares, [&](std::size_t s) {
            std::vector<char> block(1u << 20);
            for (std::size_t at = size * s / shares, end = size * (s + 1) / shares; at < end;) {
                const std::size_t n = std::min(block.size(), end - at);
                at += file.read(block.data(), n, at);
                benchmark::DoNotOptimize(block.data());
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
    state.counters["threads"] = shares;
}
BENCHMARK(BM_baseline_copy_las_bytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

const bool paired_floor = register_pair("BM_load_las/repeats:3/real_time", "BM_baseline_copy_las_bytes/repeats:3/real_time");

const arma::mat& terrain()
{
    static const arma::mat t = load_matrix(bench_terrain_text());
    return t;
}

void BM_dem_terrain_cells_1m(benchmark::State& state)
{
    const raster_geometry grid = grid_over(terrain(), 1.0, "cell");
    for (auto _ : state) {
        dem_raster dem = terrain_cells(terrain(), grid);
        benchmark::DoNotOptimize(dem.cells.data());
    }
    state.counters["cells"] = static_cast<double>(grid.columns) * grid.rows;
}
BENCHMARK(BM_dem_terrain_cells_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Against the load of the same terrain, benchmarked beside the loaders.
const bool paired_cells = register_pair("BM_dem_terrain_cells_1m/repeats:3/real_time", "BM_load_terrain/repeats:5/real_time");

// The LAS terrain straight into 1 m cells (its two passes and the sums, no gap fill),
// against the matrix's way to the same cells: the load, the grid and the sums from it.
void las_into_cells_1m(benchmark::State& state, bool marked)
{
    const std::string path = bench_terrain_las();
    for (auto _ : state) {
        const auto cells = las_into_cells(path, {}, false, 1.0, cell_alignment::centre, "cell", nullptr, marked);
        benchmark::DoNotOptimize(cells->means.data());
        benchmark::DoNotOptimize(cells->marks.data());
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
}

void BM_dem_las_into_cells_1m(benchmark::State& state)
{
    las_into_cells_1m(state, false);
}
BENCHMARK(BM_dem_las_into_cells_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The same with each cell marked where a point and where a water point lies, as a bed along
// the channel needs them, against the cells alone.
void BM_dem_las_into_marked_cells_1m(benchmark::State& state)
{
    las_into_cells_1m(state, true);
}
BENCHMARK(BM_dem_las_into_marked_cells_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

const bool paired_marks = register_pair("BM_dem_las_into_marked_cells_1m/repeats:3/real_time",
                                        "BM_dem_las_into_cells_1m/repeats:3/real_time");

void BM_baseline_las_matrix_then_cells_1m(benchmark::State& state)
{
    const std::string path = bench_terrain_las();
    for (auto _ : state) {
        const las_points cloud = load_las_points(path);
        const raster_geometry grid = grid_over(cloud.points, 1.0, "cell");
        terrain_sums sums(grid, cell_threads(static_cast<double>(cloud.points.n_rows)),
                          static_cast<double>(cloud.points.n_rows));
        const double* x = cloud.points.colptr(0);
        const double* y = cloud.points.colptr(1);
        const double* z = cloud.points.colptr(2);
        const arma::uword n = cloud.points.n_rows;
        sums.add_batch([&](unsigned t, terrain_sums& into) {
            for (arma::uword i = n * t / sums.threads(); i < n * (t + 1) / sums.threads(); ++i)
                into.add(t, x[i], y[i], z[i]);
        });
        std::vector<float> means;
        sums.means(means, NAN);
        benchmark::DoNotOptimize(means.data());
    }
    state.SetItemsProcessed(state.iterations() * bench_terrain_points());
}
BENCHMARK(BM_baseline_las_matrix_then_cells_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

const bool paired_las_cells = register_pair("BM_dem_las_into_cells_1m/repeats:3/real_time",
                                            "BM_baseline_las_matrix_then_cells_1m/repeats:3/real_time");

// 50 cross-sections 20 m wide along a meandering river across the terrain, listed from
// upstream (east) to downstream, the water falling 5 cm from one to the next.
arma::mat fifty_sections()
{
    arma::mat xs(100, 3);
    for (arma::uword k = 0; k < 50; ++k) {
        const double x = 514900 - 57.0 * k;
        const double y = 1044000 + 300 * std::sin(k / 8.0);
        const double level = 215 - 0.05 * k;
        xs.row(2 * k) = arma::rowvec{x, y + 10, level};
        xs.row(2 * k + 1) = arma::rowvec{x + 2, y - 10, level};
    }
    return xs;
}

// The model's diagnostic lines go nowhere while it is timed.
class quiet_model
{
public:
    quiet_model() : previous_(set_diagnostic_sink(nowhere_)) {}
    ~quiet_model() { set_diagnostic_sink(previous_); }

private:
    std::ostream nowhere_{nullptr};
    std::ostream& previous_;
};

run_settings bench_settings()
{
    run_settings settings;
    settings.params = defaults::params();
    return settings;
}

void BM_dem_burn_50_sections(benchmark::State& state)
{
    const quiet_model quiet;
    const run_result site = run_model(fifty_sections(), 40, 0.035, bench_settings());
    const arma::mat outline =
        channel_outline(site.xs_resampled, site.site_points, site_kind::resampled_curved_fill, defaults::n_points_between_xs);
    const dem_raster cells = terrain_cells(terrain(), grid_over(terrain(), 1.0, "cell"));
    std::size_t burned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dem_raster dem = cells;
        state.ResumeTiming();
        burned = burn_bed(dem, site.site_points, outline).channel_cells;
        benchmark::DoNotOptimize(dem.cells.data());
    }
    state.counters["channel_cells"] = static_cast<double>(burned);
}
BENCHMARK(BM_dem_burn_50_sections)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_baseline_run_50_sections(benchmark::State& state)
{
    const quiet_model quiet;
    const arma::mat xs = fifty_sections();
    for (auto _ : state) {
        run_result site = run_model(xs, 40, 0.035, bench_settings());
        benchmark::DoNotOptimize(site.site_points.memptr());
    }
}
BENCHMARK(BM_baseline_run_50_sections)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool paired_burn = register_pair("BM_dem_burn_50_sections/real_time", "BM_baseline_run_50_sections/real_time");
} // namespace
