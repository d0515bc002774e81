// The bed between cross-sections along the channel against the sections' own fill, on a
// 10 km reach at 1 m (20 million cells): the burn from the terrain's cells to the finished
// bed (outline, channel coordinates, profiles carrying Q; the transitions at the ends), the
// baseline the same cells burned with the sections' fill; and the whole DEM from the
// terrain's 20 million points (cells, bed, transitions) both ways.

#include <benchmark/benchmark.h>

#include <cmath>

#include <armadillo>

#include "bench_pairs.h"
#include "core/dem/channel.h"
#include "core/dem/channel_bed.h"
#include "core/dem/wetted_outline.h"
#include "core/model/diagnostics.h"
#include "core/model/run.h"
#include "core/model/settings.h"

namespace
{
constexpr double length = 10000, width = 2000;

double centre_y(double x)
{
    return 1000 + 300 * std::sin(2 * M_PI * x / 2000);
}

double level(double x)
{
    return 300 - 0.001 * x;
}

// The valley's cells: the water surface within 10 m of the centre (across y), banks 0.6 m
// above it and rising 2 % beyond.
const dem_raster& valley()
{
    static const dem_raster cells = [] {
        dem_raster d;
        d.grid = raster_geometry{0, width, 1, 1, static_cast<int>(length), static_cast<int>(width)};
        d.cells.resize(static_cast<std::size_t>(length * width));
        for (int r = 0; r < d.grid.rows; ++r)
            for (int c = 0; c < d.grid.columns; ++c) {
                const double x = d.centre_x(c), y = d.centre_y(r), off = std::fabs(y - centre_y(x)) - 10;
                d.at(r, c) = static_cast<float>(off <= 0 ? level(x) : level(x) + 0.6 + 0.02 * off);
            }
        return d;
    }();
    return cells;
}

// 41 cross-sections 250 m apart at the water's edges, bank 1 on the left looking downstream.
const run_result& site()
{
    static const run_result r = [] {
        std::ostream nowhere(nullptr);
        std::ostream& previous = set_diagnostic_sink(nowhere);
        arma::mat xs(82, 3);
        for (arma::uword k = 0; k < 41; ++k) {
            const double x = 10 + 249.5 * k;
            xs.row(2 * k) = arma::rowvec{x, centre_y(x) + 10, level(x)};
            xs.row(2 * k + 1) = arma::rowvec{x + 0.5, centre_y(x + 0.5) - 10, level(x)};
        }
        run_settings settings;
        settings.params = defaults::params();
        run_result ran = run_model(xs, 40, 0.035, settings);
        set_diagnostic_sink(previous);
        return ran;
    }();
    return r;
}

void BM_channel_bed_10km(benchmark::State& state)
{
    const run_result& s = site();
    cell_mask scanned(valley().grid); // a raster: every cell holds its point
    std::fill(scanned.cells.begin(), scanned.cells.end(), std::uint8_t{1});
    std::size_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dem_raster dem = valley();
        state.ResumeTiming();
        const channel_bed_inputs in{s.xs_resampled, s.xs_table, 40, 0.035, discharge_formula::root_radius,
                                    defaults::n_points_between_xs, s.n_points_in_xs, scanned, nullptr, 0.05, {}, {}};
        const channel_bed bed = burn_channel_bed(dem, in);
        taper_beyond_channel(dem, bed.outline, bed.ends, std::nullopt);
        cells = bed.burned.channel_cells;
        benchmark::DoNotOptimize(dem.cells.data());
    }
    state.counters["channel_cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_channel_bed_10km)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_baseline_sections_bed_10km(benchmark::State& state)
{
    const run_result& s = site();
    const arma::mat outline =
        channel_outline(s.xs_resampled, s.site_points, site_kind::resampled_curved_fill, defaults::n_points_between_xs);
    std::size_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dem_raster dem = valley();
        state.ResumeTiming();
        cells = burn_bed(dem, s.site_points, outline).channel_cells;
        taper_channel_ends(dem, s.xs_resampled, std::nullopt);
        benchmark::DoNotOptimize(dem.cells.data());
    }
    state.counters["channel_cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_baseline_sections_bed_10km)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The valley's cells as points, one at each cell's centre: a delivered 1 m terrain.
const arma::mat& valley_points()
{
    static const arma::mat points = [] {
        const dem_raster& d = valley();
        arma::mat p(d.cells.size(), 3);
        arma::uword k = 0;
        for (int r = 0; r < d.grid.rows; ++r)
            for (int c = 0; c < d.grid.columns; ++c, ++k)
                p.row(k) = arma::rowvec{d.centre_x(c), d.centre_y(r), d.at(r, c)};
        return p;
    }();
    return points;
}

void BM_dem_channel_10km(benchmark::State& state)
{
    const run_result& s = site();
    const raster_geometry grid = grid_over(valley_points(), 1.0, "cell");
    for (auto _ : state) {
        dem_raster dem = terrain_cells(valley_points(), grid);
        const cell_mask scanned = cells_holding(valley_points(), grid);
        const channel_bed_inputs in{s.xs_resampled, s.xs_table, 40, 0.035, discharge_formula::root_radius,
                                    defaults::n_points_between_xs, s.n_points_in_xs, scanned, nullptr, 0.05, {}, {}};
        const channel_bed bed = burn_channel_bed(dem, in);
        taper_beyond_channel(dem, bed.outline, bed.ends, std::nullopt);
        benchmark::DoNotOptimize(dem.cells.data());
    }
}
BENCHMARK(BM_dem_channel_10km)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_baseline_dem_sections_10km(benchmark::State& state)
{
    const run_result& s = site();
    const raster_geometry grid = grid_over(valley_points(), 1.0, "cell");
    const arma::mat outline =
        channel_outline(s.xs_resampled, s.site_points, site_kind::resampled_curved_fill, defaults::n_points_between_xs);
    for (auto _ : state) {
        dem_raster dem = terrain_cells(valley_points(), grid);
        burn_bed(dem, s.site_points, outline);
        taper_channel_ends(dem, s.xs_resampled, std::nullopt);
        benchmark::DoNotOptimize(dem.cells.data());
    }
}
BENCHMARK(BM_baseline_dem_sections_10km)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const bool paired_dem = register_pair("BM_dem_channel_10km/iterations:3/real_time",
                                      "BM_baseline_dem_sections_10km/iterations:3/real_time");

const bool paired_channel =
    register_pair("BM_channel_bed_10km/iterations:3/real_time", "BM_baseline_sections_bed_10km/iterations:3/real_time");
} // namespace
