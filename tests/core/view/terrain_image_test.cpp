#include <gtest/gtest.h>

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
