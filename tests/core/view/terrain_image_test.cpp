#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/view/terrain_image.h"

namespace
{
// A trough between two banks: 60 x 30 m, a point every metre; the trough (|y - 15| < 5) lies
// 3 m below the banks, which rise gently away from it.
arma::mat trough()
{
    arma::mat t(61 * 31, 3);
    arma::uword r = 0;
    for (int x = 0; x <= 60; ++x)
        for (int y = 0; y <= 30; ++y) {
            const double off = std::abs(y - 15.0);
            t.row(r++) = arma::rowvec{100.0 + x, 200.0 + y, off < 5 ? 10.0 : 13.0 + 0.1 * off};
        }
    return t;
}

struct picture
{
    int width = 320, height = 180;
    std::vector<unsigned char> rgb = std::vector<unsigned char>(320 * 180 * 3, 0);
    std::array<int, 3> at(double x, double y, const plan_view& v) const
    {
        const std::size_t i = (std::size_t(to_pixel(v.screen_y(y))) * width + std::size_t(to_pixel(v.screen_x(x)))) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};
} // namespace

TEST(TerrainImage, TheTroughHasAColourOfItsOwn)
{
    const arma::mat t = trough();
    const plan_view view = plan_view::of_terrain(t, 320, 180);
    picture p;
    draw_terrain_image(t, view, elevation_stretch::of_terrain(t), p.rgb.data(), p.width, p.height);
    const auto in_trough = p.at(130, 215, view), on_bank = p.at(130, 225, view), far_bank = p.at(130, 202, view);
    // Low is dark violet, high is green to yellow: the trough is darker and bluer.
    EXPECT_LT(in_trough[1], on_bank[1] - 60) << in_trough[1] << " " << on_bank[1];
    EXPECT_LT(in_trough[1], far_bank[1] - 60);
    // Outside the terrain nothing is drawn.
    EXPECT_EQ(p.rgb[0], 0);
}

TEST(TerrainImage, TheStretchSkipsOutliersAndValuesThatAreNotNumbers)
{
    arma::mat t = trough();
    t(0, 2) = 1e6;                 // an outlier
    t(1, 2) = arma::datum::nan;    // no elevation
    const elevation_stretch s = elevation_stretch::of_terrain(t);
    EXPECT_EQ(s.low, 10.0);
    EXPECT_LT(s.high, 15.0);
    EXPECT_EQ(ramp_colour(-1), ramp_colour(0));
    EXPECT_EQ(ramp_colour(2), ramp_colour(1));
    EXPECT_LT(ramp_colour(0)[1], ramp_colour(1)[1]); // lightness rises with elevation
}

TEST(TerrainImage, ThePlanViewsShadingLightsSlopesFacingNorthWest)
{
    // A plane rising to the south-east against one rising to the north-west: the slope that
    // faces the light (north-west) is brighter.
    const auto plane = [](double sign) {
        arma::mat t(41 * 41, 3);
        arma::uword r = 0;
        for (int x = 0; x <= 40; ++x)
            for (int y = 0; y <= 40; ++y)
                t.row(r++) = arma::rowvec{double(x), double(y), 50 + sign * 0.2 * (x - y)};
        return t;
    };
    const arma::mat facing = plane(1), away = plane(-1);
    const plan_view view = plan_view::of_terrain(facing, 320, 180);
    elevation_stretch same;
    same.low = 0;
    same.high = 100;
    picture a, b;
    draw_terrain_image(facing, view, same, a.rgb.data(), a.width, a.height);
    draw_terrain_image(away, view, same, b.rgb.data(), b.width, b.height);
    const auto lit = a.at(20, 20, view), dark = b.at(20, 20, view);
    EXPECT_GT(lit[0] + lit[1] + lit[2], dark[0] + dark[1] + dark[2] + 60);
}

// Zoomed in 4 and 8 wheel steps (1.25 each), and at odd scales between, a 1 m lattice leaves
// no pixel inside it without a colour: no black lines that are not in the data.
TEST(TerrainImage, ALatticeStaysContinuousAtEveryZoom)
{
    arma::mat t(0, 3);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y)
            t.insert_rows(t.n_rows, arma::rowvec{512000.0 + x, 1043000.0 + y, 200 + 0.01 * x});
    const elevation_stretch stretch = elevation_stretch::of_terrain(t);
    for (const double zoom : {std::pow(1.25, 3), std::pow(1.25, 4), std::pow(1.25, 8), 2.4 / 6.6, 3.3}) {
        plan_view v = plan_view::of_terrain(t, 320, 180);
        v.zoom_at(160, 90, zoom);
        picture p;
        draw_terrain_image(t, v, stretch, p.rgb.data(), p.width, p.height);
        int black = 0;
        for (int j = 0; j < p.height; ++j)
            for (int k = 0; k < p.width; ++k) {
                const double x = v.terrain_x(k + 0.5), y = v.terrain_y(j + 0.5);
                if (x < 512000.5 || x > 512198.5 || y < 1043000.5 || y > 1043098.5)
                    continue; // only inside the lattice
                const std::size_t i = (std::size_t(j) * p.width + std::size_t(k)) * 3;
                black += p.rgb[i] == 0 && p.rgb[i + 1] == 0 && p.rgb[i + 2] == 0;
            }
        EXPECT_EQ(black, 0) << "zoomed " << zoom;
    }
}

namespace
{
// The picture as Show DMT draws it, after `steps` turns of the wheel at its middle.
struct zoomed_picture
{
    picture p;
    plan_view view;
    zoomed_picture(const arma::mat& t, int steps)
        : view(plan_view::of_terrain(t, p.width, p.height))
    {
        for (int k = 0; k < steps; ++k)
            view.zoom_at(p.width / 2.0, p.height / 2.0, 1.25);
        draw_terrain_image(t, view, elevation_stretch::of_terrain(t), p.rgb.data(), p.width, p.height);
    }
    int brightness(int k, int j) const
    {
        const std::size_t i = (std::size_t(j) * p.width + std::size_t(k)) * 3;
        return p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2];
    }
};

// Columns (or rows) in [first, last) whose mean brightness over the rows (or columns)
// [from, to) lies below both neighbours' by more than `tolerance`.
std::vector<int> darker_lines(const zoomed_picture& z, bool columns, int first, int last, int from, int to,
                              double tolerance)
{
    std::vector<double> mean;
    for (int a = first; a < last; ++a) {
        double sum = 0;
        for (int b = from; b < to; ++b)
            sum += columns ? z.brightness(a, b) : z.brightness(b, a);
        mean.push_back(sum / (to - from));
    }
    std::vector<int> darker;
    for (std::size_t a = 1; a + 1 < mean.size(); ++a)
        if (mean[a] < std::min(mean[a - 1], mean[a + 1]) - tolerance)
            darker.push_back(first + int(a));
    return darker;
}
} // namespace

// A smooth slope rising to the north-east, a point every 0.7 m: from the first view (several
// points a pixel) to eight wheel steps in (a point every 2.2 pixels), no row or column of the
// picture is darker than the rows or columns beside it, and no pixel inside is black.
TEST(TerrainImage, ASmoothSlopeShowsNoStripesAtAnyZoomStep)
{
    arma::mat t(715 * 358, 3);
    arma::uword r = 0;
    for (int i = 0; i < 715; ++i)
        for (int j = 0; j < 358; ++j)
            t.row(r++) = arma::rowvec{3000 + 0.7 * i, 8000 + 0.7 * j, 150 + 0.02 * 0.7 * i + 0.015 * 0.7 * j};
    for (int steps = 0; steps <= 8; ++steps) {
        const zoomed_picture z(t, steps);
        // The part of the picture that the terrain covers.
        const int left = std::max(0, to_pixel(z.view.screen_x(3001))), right = std::min(z.p.width, to_pixel(z.view.screen_x(3499)));
        const int top = std::max(0, to_pixel(z.view.screen_y(8249))), bottom = std::min(z.p.height, to_pixel(z.view.screen_y(8001)));
        ASSERT_LT(left + 20, right);
        ASSERT_LT(top + 20, bottom);
        EXPECT_EQ(darker_lines(z, true, left, right, top, bottom, 0.5), std::vector<int>{}) << steps << " steps in: columns";
        EXPECT_EQ(darker_lines(z, false, top, bottom, left, right, 0.5), std::vector<int>{}) << steps << " steps in: rows";
        int black = 0;
        for (int j = top; j < bottom; ++j)
            for (int k = left; k < right; ++k)
                black += z.brightness(k, j) == 0;
        EXPECT_EQ(black, 0) << steps << " steps in";
    }
}

// A dense random cloud (about 4 points a square metre, as a LiDAR scan gives them): seen
// whole (two points a pixel, some pixels without) and zoomed in up to eight steps, the gaps
// between points take the nearest point's colour, never black.
TEST(TerrainImage, ARandomCloudHasNoBlackSpeckleWhenZoomedIn)
{
    arma::arma_rng::set_seed(7);
    arma::mat t(4 * 300 * 150, 3, arma::fill::randu);
    t.col(0) = 1000 + 300 * t.col(0);
    t.col(1) = 2000 + 150 * t.col(1);
    t.col(2) = 80 + 0.05 * t.col(0) + 0.3 * t.col(2);
    for (int steps = 0; steps <= 8; ++steps) {
        const zoomed_picture z(t, steps);
        int black = 0;
        for (int j = 0; j < z.p.height; ++j)
            for (int k = 0; k < z.p.width; ++k) {
                const double x = z.view.terrain_x(k + 0.5), y = z.view.terrain_y(j + 0.5);
                if (x > 1001 && x < 1299 && y > 2001 && y < 2149)
                    black += z.brightness(k, j) == 0;
            }
        EXPECT_EQ(black, 0) << steps << " steps in";
    }
}

// Filling gaps does not grow the terrain: a lattice keeps its edge within a point's spacing,
// and a hole many points wide (a lake without returns) stays without colour; zoomed out
// (gaps looked for round each pixel) as zoomed in (by the distance transform).
TEST(TerrainImage, FillingGapsKeepsTheEdgeAndWideHoles)
{
    arma::mat t(0, 3);
    for (int x = 0; x <= 100; ++x)
        for (int y = 0; y <= 50; ++y)
            if (std::hypot(x - 50, y - 25) > 12)
                t.insert_rows(t.n_rows, arma::rowvec{double(x), double(y), 10 + 0.01 * x});
    for (const double zoom : {1.0, 0.3}) { // 2.8 and 0.8 pixels a metre
        plan_view v = plan_view::of_terrain(t, 320, 180);
        v.zoom_at(160, 90, zoom);
        picture p;
        draw_terrain_image(t, v, elevation_stretch::of_terrain(t), p.rgb.data(), p.width, p.height);
        const double pixel = 1 / v.scale; // metres
        EXPECT_EQ(p.at(50, 25, v)[1], 0) << "the middle of the hole, zoomed " << zoom;
        EXPECT_EQ(p.at(-3 * pixel, 25, v)[1], 0) << "beyond the west edge, zoomed " << zoom;
        EXPECT_EQ(p.at(50, 50 + 3 * pixel, v)[1], 0) << "beyond the north edge, zoomed " << zoom;
        EXPECT_NE(p.at(0.01, 25, v)[1], 0) << "the edge's own points, zoomed " << zoom;
        EXPECT_NE(p.at(50, 25 + 12.3, v)[1], 0) << "the hole's own edge, zoomed " << zoom;
        EXPECT_NE(p.at(50, 25 + 12.3 - 1.2 * pixel, v)[1], 0) << "just inside the hole's edge, zoomed " << zoom;
    }
}

// Panned off the terrain nothing is drawn; zoomed in to the view's limit (a 1 m lattice at
// 10,000 pixels a metre) the picture is drawn round the point under it, its grid a few times
// the picture and not the lattice's.
TEST(TerrainImage, PannedAwayOrZoomedToTheLimitTheTerrainStillDraws)
{
    const arma::mat t = trough();
    plan_view away = plan_view::of_terrain(t, 320, 180);
    away.pan(5000, 0);
    picture p;
    draw_terrain_image(t, away, elevation_stretch::of_terrain(t), p.rgb.data(), p.width, p.height);
    EXPECT_EQ(std::count(p.rgb.begin(), p.rgb.end(), 0), long(p.rgb.size()));

    plan_view close = plan_view::of_terrain(t, 320, 180);
    close.zoom_at(close.screen_x(130), close.screen_y(215), 1e6);
    ASSERT_EQ(close.scale, 1e4);
    picture q;
    draw_terrain_image(t, close, elevation_stretch::of_terrain(t), q.rgb.data(), q.width, q.height);
    EXPECT_NE(q.at(130, 215, close)[1], 0) << "the point under the zoom";
}
