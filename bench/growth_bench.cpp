// How a RUN grows with the number of cross-sections and with the points in each: both
// should grow linearly (goals: 1,000 cross-sections in under 1 s, 100,000 points in a
// cross-section in under 2 s). Google Benchmark fits the growth and prints it as BigO.

#include <benchmark/benchmark.h>

#include <cmath>
#include <ostream>

#include "core/compare/fit.h"
#include "core/model/diagnostics.h"
#include "core/model/settings.h"
#include "core/model/run.h"

namespace
{
// A straight reach of `count` cross-sections 50 m apart, 20 m wide, falling 5 cm each.
arma::mat reach(arma::uword count)
{
    arma::mat xs(2 * count, 3);
    for (arma::uword k = 0; k < count; ++k) {
        const double x = 50.0 * k, level = 300 - 0.05 * k, wobble = std::sin(double(k));
        xs.row(2 * k) = arma::rowvec{x, 10 + wobble, level + 0.5};
        xs.row(2 * k + 1) = arma::rowvec{x + 1, -10 + wobble, level};
    }
    return xs;
}

// The model's diagnostic lines are not what is measured.
struct quiet
{
    std::ostream nowhere{nullptr};
    std::ostream& previous = set_diagnostic_sink(nowhere);
    ~quiet() { set_diagnostic_sink(previous); }
};

void BM_run_cross_sections(benchmark::State& state)
{
    const quiet q;
    const arma::mat xs = reach(static_cast<arma::uword>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(run_model(xs, 25, 0.03, run_settings()).site_points.memptr());
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_run_cross_sections)->Arg(100)->Arg(300)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_run_points_in_cross_section(benchmark::State& state)
{
    const quiet q;
    const arma::mat xs = reach(2);
    run_settings settings;
    settings.n_points_in_xs = static_cast<int>(state.range(0));
    settings.n_points_between_xs = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(run_model(xs, 25, 0.03, settings).site_points.memptr());
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_run_points_in_cross_section)
    ->Arg(10000)->Arg(30000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// compare --fit on one measured section of N points (goal: linear, 100,000 points in under
// 2 s): a long section is scanned thinned and polished on every point once.
void BM_fit_points_in_measured_section(benchmark::State& state)
{
    const auto n = static_cast<arma::uword>(state.range(0));
    arma::mat section(n, 2);
    for (arma::uword i = 0; i < n; ++i) {
        const double u = double(i) / double(n - 1);
        section(i, 0) = 20 * u;
        section(i, 1) = 3 * std::pow(std::sin(3.14159265358979 * u), 1.3) * (1 + 0.05 * std::sin(97.0 * i));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(fit_parameters({section}, defaults::params()).total);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_fit_points_in_measured_section)
    ->Arg(10000)->Arg(30000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
} // namespace
