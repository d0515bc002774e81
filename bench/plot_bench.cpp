// Drawing terrain points: straight into the graphics layer's picture, against one
// wxDC::DrawCircle call per point on a memory DC (the baseline).

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include <armadillo>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "bench_pairs.h"
#include "core/view/plan_view.h"
#include "core/view/terrain_image.h"
#include "gui/plot/bgi.h"

namespace
{
// A deterministic cloud of points over a 3 km by 2 km valley.
const arma::mat& terrain(arma::uword points)
{
    static std::map<arma::uword, arma::mat> made;
    auto it = made.find(points);
    if (it == made.end()) {
        arma::arma_rng::set_seed(42);
        arma::mat t(points, 3, arma::fill::randu);
        t.col(0) = 512000 + 3000 * t.col(0);
        t.col(1) = 1043000 + 2000 * t.col(1);
        t.col(2) = 240 + 20 * arma::sin(t.col(0) / 300) + 5 * t.col(2); // a wavy valley
        it = made.emplace(points, std::move(t)).first;
    }
    return it->second;
}

void BM_draw_points_into_picture(benchmark::State& state)
{
    const arma::mat& t = terrain(static_cast<arma::uword>(state.range(0)));
    const plan_view view = plan_view::of_terrain(t);
    bgi::initwindow(1320, 720, 10, 10);
    const double* x = t.colptr(0);
    const double* y = t.colptr(1);
    for (auto _ : state)
        for (arma::uword i = 0; i < t.n_rows; ++i)
            bgi::circle(to_pixel(view.screen_x(x[i])), to_pixel(view.screen_y(y[i])), 1);
    bgi::closegraph();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.n_rows));
}
BENCHMARK(BM_draw_points_into_picture)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

void BM_baseline_wxdc_draw_circle(benchmark::State& state)
{
    // The same points, but far fewer of them: one toolkit call each is slow.
    const arma::mat& t = terrain(static_cast<arma::uword>(state.range(0)));
    const plan_view view = plan_view::of_terrain(t);
    wxBitmap bitmap(1320, 720);
    wxMemoryDC dc(bitmap);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (auto _ : state)
        for (arma::uword i = 0; i < t.n_rows; ++i)
            dc.DrawCircle(to_pixel(view.screen_x(t(i, 0))), to_pixel(view.screen_y(t(i, 1))), 1);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.n_rows));
}
BENCHMARK(BM_baseline_wxdc_draw_circle)->Arg(100'000)->Unit(benchmark::kMillisecond);

const bool paired = register_pair("BM_draw_points_into_picture/5000000",
                                  "BM_baseline_wxdc_draw_circle/100000");

// The picture Show DMT opens with: the terrain coloured by elevation and shaded (range 0),
// and the redraw after zooming in four times at the middle and panning (range 1).
void BM_draw_coloured_picture(benchmark::State& state)
{
    const arma::mat& t = terrain(5'000'000);
    plan_view view = plan_view::of_terrain(t);
    if (state.range(0) == 1) {
        view.zoom_at(660, 360, 4);
        view.pan(-200, 120);
    }
    const elevation_stretch stretch = elevation_stretch::of_terrain(t);
    std::vector<unsigned char> pixels(1320 * 720 * 3);
    for (auto _ : state) {
        draw_terrain_image(t, view, stretch, pixels.data(), 1320, 720);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.n_rows));
}
BENCHMARK(BM_draw_coloured_picture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const bool paired_colours = register_pair("BM_draw_coloured_picture/0", "BM_baseline_wxdc_draw_circle/100000");
const bool paired_zoomed = register_pair("BM_draw_coloured_picture/1", "BM_baseline_wxdc_draw_circle/100000");
} // namespace
